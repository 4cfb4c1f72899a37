// The codec step of a packed block over memory, written once for every
// front end: what a compress does with the bytes of its input, and what a
// decompress does with the bytes of its read window. The window's commands
// call it on the bytes they read from files, the project layer on a project's
// file, the C interface and the page on their callers' buffers, so all give
// the same bytes and the same refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "block/Kind.h"
#include "block/Limits.h"
#include "velmor/ByteArray.h"
#include "velmor/RLE.h"

namespace velmor::block {

// Refuses (ELimitError) an input of a compress that the kind cannot pack:
// data whose largest packed size would not fit a 32-bit count, a map of more
// than 2^31 - 1 bytes, or one shorter than its grid.
void CheckCompressInput(Kind kind, std::int64_t size);

// Refuses a decompress's Size: EEntryRangeError ("Range check error") outside
// 0 to 65,535, EEntryLimitError for a map below its grid. text is the Size as
// typed, for the command line's message.
void CheckUnpackedSize(Kind kind, std::int32_t size, const std::string& text);
// The same for a size given as a number (any 64-bit count).
void CheckUnpackedCount(Kind kind, std::int64_t size);

// The length of the read window of a block at offset in a file of fileSize
// bytes: the bytes from the offset on, at most kReadWindow; -1 when the offset
// lies outside the file (negative or past its end).
std::int64_t ReadWindowLength(std::int64_t fileSize, std::int64_t offset);

// Packs a map (the grid in row order; bytes after the grid are packed as they
// are, in codec order after it) into output, which must hold as many bytes as
// the map; returns the packed bytes. shortest: CompressMapBest.
std::int32_t PackMap(TRLE& codec, const ByteArray& grid, ByteArray& output, bool shortest);

// Packs unpacked bytes whole, as a compress packs a file (refused as
// CheckCompressInput refuses it), with the window's rule or the shortest
// packing; a map as PackMap packs it.
ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest);

// How far an unpacking got: the packed bytes read (the codec's own counts,
// not the result pair's 16 bits), the unpacked bytes written.
struct Progress {
    std::size_t read = 0;
    std::size_t written = 0;
};

// Unpacks output.size() bytes (at most 65,535, checked by CheckUnpackedSize)
// of the block at window[0]: data as it is, a map's grid in row order with
// zeros after it (on success every byte of the output counts as written, an
// odd last one too). Raises EAccessViolation when the block ends in the window
// before everything is unpacked; output then holds what was unpacked before
// the cut. Sets progress, when given, however it ends. Returns the codec's
// result pair.
TResultPair UnpackBlock(TRLE& codec, Kind kind, std::span<const std::uint8_t> window,
                        std::span<std::uint8_t> output, Progress* progress = nullptr);

struct UnpackedBlock {
    ByteArray bytes;             // size bytes; for a map the grid, row by row, then zeros
    std::int32_t packedSize = 0; // the packed bytes that gave them
};

// The same into a new array of size bytes.
UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size);

} // namespace velmor::block
