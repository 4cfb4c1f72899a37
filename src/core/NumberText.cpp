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

} // namespace

std::int32_t StrToInt(std::string_view text) {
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
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) Invalid(text);
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 8) Invalid(text);
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // The digits give a 32-bit pattern; a minus sign negates it, wrapping.
        if (negative) pattern = 0U - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') Invalid(text);
        magnitude = magnitude * 10 + (ch - '0');
        if (magnitude > 2'147'483'648LL) Invalid(text);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2'147'483'647LL) Invalid(text);
    return static_cast<std::int32_t>(value);
}

std::string IntToHex(std::int64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto pattern = static_cast<std::uint32_t>(value);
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
