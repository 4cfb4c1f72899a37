// A block's bytes between their packed and unpacked forms, as the window's
// commands make them: a decompress of Size bytes from the bytes read at the
// Offset, and a compress of a whole unpacked block.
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

// Unpacks size bytes (checked by the caller) from window. A block that ends
// before size bytes are unpacked raises EAccessViolation with the overrun
// message, for data as for a map.
UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size);

// Packs a whole unpacked block with the window's rule or the shortest packing.
// A map is its grid (row order; the bytes after the grid are packed as zero
// words, as the window packs a longer map file). Refuses a map shorter than
// its grid and inputs too large for the 32-bit counts, with the window's
// messages.
ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest);

// How a map word is coded in a packed stream.
enum class MapCode : std::uint8_t { Literal = 0, Previous = 1, Counter = 2 };

// The code of every cell of the grid (row order, kMapRows * kMapColumns
// entries) in the stream that PackBlock gives for this map, read back from the
// packed bytes themselves; packedSize is that stream's length in bytes.
struct MapCodes {
    ByteArray codes;
    std::int32_t packedSize = 0;
};
MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest);

} // namespace velmor::web
