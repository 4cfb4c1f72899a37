#include "velmor/NumberText.h"

#include <string>

#include "velmor/Errors.h"

namespace velmor {
namespace {

[[noreturn]] void Invalid(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The window's syntax read into a count of bits bits (32 or 64).
std::int64_t ReadNumber(std::string_view text, int bits) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i >= text.size()) Invalid(text); // no digits

    if (hex) {
        std::uint64_t pattern = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) Invalid(text);
            if (significant > 0 || digit != 0) ++significant;
            if (significant > bits / 4) Invalid(text);
            pattern = (pattern << 4) | static_cast<std::uint64_t>(digit);
        }
        // The digits give a pattern of that many bits; a minus sign negates
        // it, wrapping.
        if (negative) pattern = 0U - pattern;
        if (bits == 32) return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
        return static_cast<std::int64_t>(pattern);
    }

    // The magnitude, up to one past the largest positive count.
    const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') Invalid(text);
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (magnitude > (limit - digit) / 10) Invalid(text);
        magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude == limit) Invalid(text);
    return negative ? static_cast<std::int64_t>(0U - magnitude) : static_cast<std::int64_t>(magnitude);
}

} // namespace

std::int32_t StrToInt(std::string_view text) { return static_cast<std::int32_t>(ReadNumber(text, 32)); }

std::int64_t StrToInt64(std::string_view text) { return ReadNumber(text, 64); }

std::string IntToHex(std::int64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Counts that a 32-bit pattern holds print as one; larger ones whole.
    const bool wide = value > 0xFFFF'FFFFLL || value < -0x8000'0000LL;
    auto pattern =
        wide ? static_cast<std::uint64_t>(value) : std::uint64_t{static_cast<std::uint32_t>(value)};
    std::string out;
    do {
        out.insert(out.begin(), kDigits[pattern & 0xF]);
        pattern >>= 4;
    } while (pattern != 0);
    if (static_cast<int>(out.size()) < digits) {
        out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
    }
    return out;
}

} // namespace velmor
