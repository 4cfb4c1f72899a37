// The shortest packings: the fewest packed bytes that unpack to what the
// window's packers give, for callers who must fit a block into a fixed space.
//
// TRLE::CompressData follows one fixed rule (a repeat covers at most 128
// bytes, a literal takes pairs of equal bytes along) and is not always the
// shortest. CompressDataBest searches all packet sequences: literals of 1 to
// 128 bytes and repeats of 2 to 129 equal bytes (header 80 for 129). Its
// output is an ordinary packed block that DecompressData reads as any other.
//
// TRLE::CompressMap is nearly always the shortest already: coding a word as a
// literal where the counter code could stand never pays (the lower counter
// can at best save the same 14 bits once later). CompressMapBest gains where
// the unpacked words allow more than the packer sees: a word that equals the
// one before once bit 15 is gone (which no literal keeps) is coded 1 0, and,
// since the unpacker's previous word starts at 0, leading 0 words may be
// coded 1 0 to keep the counter at 0 for a later 0 word (14 bits).
#pragma once

#include <cstdint>
#include <span>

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
// The same over memory that is not held in Byte arrays (a caller's buffers).
std::int32_t CompressDataBest(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                              std::int32_t count);

// Packs words 0 to (byteCount div 2) - 1 of words (big-endian) into output,
// which is first cleared, in the fewest bits that unpack to what
// TRLE::CompressMap's stream unpacks to (every word with bit 15 cleared);
// returns the packed bytes. Maps of more than 32,767 words, which DecompressMap
// cannot take whole, get CompressMap's stream. Throws std::length_error, before
// touching anything, when words holds fewer bytes than the words to pack. An
// output shorter than the packed bits sends the bit writer's overrun lines to
// OverrunOutput(), as CompressMap's does.
std::int32_t CompressMapBest(const ByteArray& words, ByteArray& output, std::int32_t byteCount);

} // namespace velmor
