// StrToInt on any text against a model built on the C library's number
// conversions, with the exact message for a refused text; IntToHex against
// printf's upper-case hexadecimal (the 32-bit pattern of a count that it
// holds, a larger count whole), and read back through StrToInt.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "velmor/Errors.h"
#include "velmor/NumberText.h"

using namespace velmor::fuzz;

namespace {

bool AllOf(std::string_view digits, bool hex) {
    if (digits.empty()) return false;
    for (const char ch : digits) {
        const bool ok =
            (ch >= '0' && ch <= '9') || (hex && ((ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F')));
        if (!ok) return false;
    }
    return true;
}

// Spaces, one sign, "$", "x", "X", "0x" or "0X" for hexadecimal, and digits to
// the end; decimal within 32 bits, hexadecimal at most 8 significant digits.
std::optional<std::int32_t> Model(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::string_view rest = text.substr(i);
    bool hex = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        rest.remove_prefix(2);
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        hex = true;
        rest.remove_prefix(1);
    }
    if (!AllOf(rest, hex)) return std::nullopt;
    const std::size_t firstSignificant = rest.find_first_not_of('0');
    const std::string significant(firstSignificant == std::string_view::npos ? "0"
                                                                             : rest.substr(firstSignificant));
    if (hex) {
        if (significant.size() > 8) return std::nullopt;
        auto pattern = static_cast<std::uint32_t>(std::strtoul(significant.c_str(), nullptr, 16));
        if (negative) pattern = ~pattern + 1U;
        return static_cast<std::int32_t>(pattern);
    }
    if (significant.size() > 10) return std::nullopt;
    const long long magnitude = std::strtoll(significant.c_str(), nullptr, 10);
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const auto value = static_cast<std::int64_t>(in.Little(8));
    const int digits = static_cast<int>(in.Byte() % 20) - 2;
    const std::string text(reinterpret_cast<const char*>(in.Rest()), in.Left());

    const std::optional<std::int32_t> expected = Model(text);
    try {
        const std::int32_t got = velmor::StrToInt(text);
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(got == *expected);
    } catch (const velmor::EConvertError& e) {
        FUZZ_CHECK(!expected.has_value());
        FUZZ_CHECK(e.Message() == "'" + text + "' is not a valid integer value");
    }

    // A count that a 32-bit pattern holds prints as that pattern, a larger
    // one whole.
    const bool wide = value > 0xFFFF'FFFFLL || value < -0x8000'0000LL;
    const std::string hex = velmor::IntToHex(value, digits);
    char printed[40];
    std::snprintf(printed, sizeof printed, "%0*llX", digits < 0 ? 0 : digits,
                  wide ? static_cast<unsigned long long>(value)
                       : static_cast<unsigned long long>(static_cast<std::uint32_t>(value)));
    FUZZ_CHECK(hex == printed);
    if (!wide) {
        FUZZ_CHECK(velmor::StrToInt("$" + hex) ==
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
    return 0;
}
