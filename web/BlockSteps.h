// The workbench's steps on a block, over memory: unpack it from the bytes read
// at its Offset, pack it whole again, and tell the code of every cell of a
// map. The unpacking and packing are the window's commands' own codec step
// (frame/BlockCodec.h), so the page gives their bytes and refusals.
#pragma once

#include <cstdint>
#include <span>

#include "BlockEntries.h"
#include "velmor/ByteArray.h"

namespace velmor::web {

struct UnpackedBlock {
    ByteArray bytes;             // Size bytes; for a map the grid, row by row, then zeros
    std::int32_t packedSize = 0; // the packed bytes that gave them
};

// Unpacks size bytes (0 to 65,535; a map at least its grid) from window, as
// the window's Decompress does: a block that ends before them raises
// EAccessViolation with the overrun message.
UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size);

// Packs a whole unpacked block, as the window's Compress packs a file, with
// its rule or the shortest packing. A map is its grid in row order (bytes
// after the grid pack as zero words).
ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest);

// How a map word is coded in a packed stream.
enum class MapCode : std::uint8_t { Literal = 0, Previous = 1, Counter = 2 };

struct MapCodes {
    ByteArray codes;             // per cell of the grid, row by row: a MapCode
    std::int32_t packedSize = 0; // the stream's length in bytes
};

// The code of every grid cell in the stream that PackBlock gives for the map,
// read back from the packed bytes themselves.
MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest);

} // namespace velmor::web
