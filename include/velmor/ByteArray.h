// The Byte array in which input, output and packed data live.
#pragma once

#include <cstdint>
#include <vector>

namespace velmor {

// A growable array of bytes. The codecs work on the caller's array itself
// (by reference) and never resize it: the caller sizes every output.
using ByteArray = std::vector<std::uint8_t>;

} // namespace velmor
