#include "velmor/MapGrid.h"

#include <stdexcept>

namespace velmor {
namespace {

void CheckSizes(const ByteArray& a, const ByteArray& b) {
    if (a.size() < kMapBytes || b.size() < kMapBytes) {
        throw std::length_error("map grid arrays must hold 2,240 bytes");
    }
}

// Byte offset of the cell in row r and column c in row order.
constexpr std::size_t GridIndex(int r, int c) { return static_cast<std::size_t>(80 * r + 2 * c); }

} // namespace

void GridToCodecOrder(const ByteArray& grid, ByteArray& words) {
    CheckSizes(grid, words);
    std::size_t i = 0;
    for (int c = 0; c < kMapColumns; ++c) {
        for (int r = 0; r < kMapRows; ++r) {
            words[i] = grid[GridIndex(r, c)];
            words[i + 1] = grid[GridIndex(r, c) + 1];
            i += 2;
        }
    }
}

void CodecOrderToGrid(const ByteArray& words, ByteArray& grid) {
    CheckSizes(words, grid);
    std::size_t i = 0;
    for (int c = 0; c < kMapColumns; ++c) {
        for (int r = 0; r < kMapRows; ++r) {
            grid[GridIndex(r, c)] = words[i];
            grid[GridIndex(r, c) + 1] = words[i + 1];
            i += 2;
        }
    }
}

} // namespace velmor
