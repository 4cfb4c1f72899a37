// Helpers shared by the core tests: byte arrays written as hexadecimal text,
// and a line output that records what the bit writer sends to it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/BitStream.h"
#include "velmor/ByteArray.h"

namespace velmor::test {

// "41 42 FF" -> {0x41, 0x42, 0xFF}.
inline ByteArray Hex(std::string_view text) {
    ByteArray bytes;
    std::istringstream in{std::string(text)};
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

inline ByteArray Repeat(std::uint8_t byte, std::size_t count) { return ByteArray(count, byte); }

inline ByteArray Concat(std::initializer_list<ByteArray> parts) {
    ByteArray all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// n bytes in which no two neighbours are equal: 00 01 ... FF 00 01 ...
inline ByteArray Ascending(std::size_t n) {
    ByteArray bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// Big-endian words -> bytes.
inline ByteArray Words(const std::vector<std::uint16_t>& words) {
    ByteArray bytes;
    for (const auto w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return bytes;
}

// The overrun line as the bit writer must send it: the message in
// Windows-1251, then CR LF.
inline const std::string kOverrunLineBytes =
    "\xCE\xF8\xE8\xE1\xEA\xE0! \xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 "
    "\xE2\xED\xE5 \xE3\xF0\xE0\xED\xE8\xF6\xFB \xEC\xE0\xF1\xF1\xE8\xE2\xE0.\r\n";

// Records every write and answers with a fixed result code.
class RecordingOutput final : public LineOutput {
public:
    explicit RecordingOutput(int result = 0) : result_(result) {}
    int Write(std::string_view bytes) override {
        writes.emplace_back(bytes);
        return result_;
    }
    std::vector<std::string> writes;

private:
    int result_;
};

} // namespace velmor::test
