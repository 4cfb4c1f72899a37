// Helpers shared by the core tests: byte arrays written as hexadecimal text,
// and a line output that records what the bit writer sends to it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ByteBuilders.h"
#include "velmor/BitStream.h"
#include "velmor/ByteArray.h"

namespace velmor::testing {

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

} // namespace velmor::testing
