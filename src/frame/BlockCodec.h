// The codec step of the two commands over memory: what a compress does with
// the bytes of its input file, and what a decompress does with the bytes of
// its read window. The commands call these on the bytes they read; the C
// interface calls them on a caller's buffers, so both give the same bytes and
// the same refusals.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "frame/CommandFrame.h"
#include "velmor/ByteArray.h"
#include "velmor/RLE.h"

namespace velmor::frame {

// Refuses (ELimitError) an input of a compress that the group cannot pack:
// data whose largest packed size would not fit a 32-bit count, a map of more
// than 2^31 - 1 bytes, or one shorter than its grid.
void CheckCompressInput(Group group, std::int64_t size);

// Refuses a decompress's Size: EEntryRangeError ("Range check error") outside
// 0 to 65,535, EEntryLimitError for a map below its grid. text is the Size as
// typed, for the command line's message.
void CheckUnpackedSize(Group group, std::int32_t size, const std::string& text);

// The length of the read window of a block at offset in a file of fileSize
// bytes: the bytes from the offset on, at most kReadWindow; -1 when the offset
// lies outside the file (negative or past its end).
std::int64_t ReadWindowLength(std::int64_t fileSize, std::int64_t offset);

// Packs a map file (the grid in row order; bytes after the grid are packed as
// they are, in codec order after it) into output, which must hold as many
// bytes as the file; returns the packed bytes. shortest: CompressMapBest.
std::int32_t PackMap(TRLE& codec, const ByteArray& grid, ByteArray& output, bool shortest);

// Unpacks output.size() bytes (at most 65,535, checked by CheckUnpackedSize)
// from the block at window[0]: data as it is, a map's grid in row order with
// zeros after it. Raises EAccessViolation when the block ends in the window
// before everything is unpacked. Returns the codec's result pair. The codec's
// bit reader (a map's) refers to window until the codec goes.
TResultPair UnpackBlock(TRLE& codec, Group group, const ByteArray& window, std::span<std::uint8_t> output);

// The same for data over memory that is not held in a Byte array (a caller's
// buffer), read in place.
TResultPair UnpackDataBlock(TRLE& codec, std::span<const std::uint8_t> window,
                            std::span<std::uint8_t> output);

} // namespace velmor::frame
