// The Windows-1251 conversions on any bytes, against the C library's iconv
// tables and a strict UTF-8 decoder of this file's own: every well-formed
// character of the code page becomes its byte, anything else '?' (one for each
// byte of a malformed sequence); the unassigned byte 98 becomes U+FFFD; and
// every assigned byte comes back through UTF-8.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "velmor/Cp1251.h"

using namespace velmor::fuzz;

namespace {

std::string Convert(const char* to, const char* from, std::string in) {
    iconv_t cd = iconv_open(to, from);
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// The UTF-8 form of every byte of the code page (empty where unassigned), and
// the way back.
struct Tables {
    std::array<std::string, 256> utf8;
    std::map<std::string, char> byte;
    Tables() {
        for (int b = 0; b < 256; ++b) {
            utf8[b] = Convert("UTF-8", "CP1251", std::string(1, static_cast<char>(b)));
            if (!utf8[b].empty()) byte[utf8[b]] = static_cast<char>(b);
        }
    }
};

const Tables& CodePage() {
    static const Tables tables;
    return tables;
}

// The length of the well-formed UTF-8 sequence at s[i], 0 when malformed.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100U;
    };
    const auto cont = [&](std::size_t k, unsigned low, unsigned high) { return b(k) >= low && b(k) <= high; };
    const unsigned b0 = b(0);
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
        return cont(1, low, high) && cont(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(1, low, high) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

std::string Utf8ToCp1251Model(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = SequenceLength(utf8, i);
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        const auto found = CodePage().byte.find(std::string(utf8.substr(i, length)));
        out += found == CodePage().byte.end() ? '?' : found->second;
        i += length;
    }
    return out;
}

// Characters convert one by one, so a longer text holds nothing that 512
// bytes do not; it only costs the models more.
constexpr std::size_t kLongestText = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), std::min(size, kLongestText));

    FUZZ_CHECK(velmor::Utf8ToCp1251(text) == Utf8ToCp1251Model(text));

    std::string expected;
    std::string back;
    for (const char ch : text) {
        const std::string& utf8 = CodePage().utf8[static_cast<unsigned char>(ch)];
        expected += utf8.empty() ? "\xEF\xBF\xBD" : utf8;
        back += utf8.empty() ? '?' : ch;
    }
    const std::string converted = velmor::Cp1251ToUtf8(text);
    FUZZ_CHECK(converted == expected);
    FUZZ_CHECK(velmor::Utf8ToCp1251(converted) == back);
    return 0;
}
