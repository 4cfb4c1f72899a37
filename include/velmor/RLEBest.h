// The shortest packing of data: the fewest packed bytes that unpack to the
// input, for callers who must fit a block into a fixed space.
//
// TRLE::CompressData follows one fixed rule (a repeat covers at most 128
// bytes, a literal takes pairs of equal bytes along) and is not always the
// shortest. CompressDataBest searches all packet sequences: literals of 1 to
// 128 bytes and repeats of 2 to 129 equal bytes (header 80 for 129). Its
// output is an ordinary packed block that DecompressData reads as any other.
#pragma once

#include <cstdint>

#include "velmor/ByteArray.h"

namespace velmor {

// Packs input bytes 0 to count - 1 into output from index 0 in the fewest
// bytes possible, and returns that number. A count of 0 or less packs
// nothing. When several sequences are equally short, the packets are chosen
// front to back, each the one that leaves the shortest rest: a repeat before
// a literal, and the longer packet of a kind before the shorter. The result
// is therefore the same on every run, and never longer than CompressData's.
//
// Throws std::length_error, before touching anything, when count exceeds the
// input, when the output is shorter than MaxPackedDataSize(count), or when
// that size would not fit a 32-bit count. The search keeps its notes in the
// output: the bytes from the returned length up to MaxPackedDataSize(count)
// end up 0. Runs in time linear in count and allocates nothing.
std::int32_t CompressDataBest(const ByteArray& input, ByteArray& output, std::int32_t count);

} // namespace velmor
