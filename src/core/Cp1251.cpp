#include "velmor/Cp1251.h"

#include <array>
#include <cstdint>
#include <utility>

namespace velmor {
namespace {

// Characters outside the contiguous Cyrillic block А–я (C0–FF).
constexpr std::array<std::pair<char32_t, unsigned char>, 8> kExtra{{
    {0x00A0, 0xA0}, // no-break space
    {0x0401, 0xA8}, // Ё
    {0x0451, 0xB8}, // ё
    {0x00AB, 0xAB}, // «
    {0x00BB, 0xBB}, // »
    {0x2013, 0x96}, // –
    {0x2014, 0x97}, // —
    {0x2116, 0xB9}, // №
}};

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields
// U+FFFD for one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const int c = cont(static_cast<std::size_t>(k));
        if (c < 0) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | static_cast<char32_t>(c);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x0410 && cp <= 0x044F) {
            out += static_cast<char>(0xC0 + (cp - 0x0410));
        } else {
            char byte = '?';
            for (const auto& [code, value] : kExtra) {
                if (code == cp) byte = static_cast<char>(value);
            }
            out += byte;
        }
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char ch : cp1251) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t cp = 0xFFFD;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC0) {
            cp = 0x0410 + (b - 0xC0);
        } else {
            for (const auto& [code, value] : kExtra) {
                if (value == b) cp = code;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace velmor
