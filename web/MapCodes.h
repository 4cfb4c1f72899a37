// The code of every cell of a map in its packed stream, for the page's view
// of how a map packs.
#pragma once

#include <cstdint>
#include <span>

#include "velmor/ByteArray.h"

namespace velmor::web {

// How a map word is coded in a packed stream.
enum class MapCode : std::uint8_t { Literal = 0, Previous = 1, Counter = 2 };

struct MapCodes {
    ByteArray codes;             // per cell of the grid, row by row: a MapCode
    std::int32_t packedSize = 0; // the stream's length in bytes
};

// The code of every grid cell in the stream that block::PackBlock gives for
// the map, read back from the packed bytes themselves.
MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest);

} // namespace velmor::web
