// The map grid: 28 rows by 40 columns of big-endian 16-bit words, stored row
// by row (80 bytes a row, 2,240 bytes in all). The map codec takes the words
// column by column, so that the previous word of a cell is the cell above, or
// at the top of a column the bottom cell of the column before.
#pragma once

#include <cstddef>

#include "velmor/ByteArray.h"

namespace velmor {

inline constexpr int kMapRows = 28;
inline constexpr int kMapColumns = 40;
inline constexpr std::size_t kMapBytes = 2 * kMapRows * kMapColumns; // 2,240

// Copies the 1,120 cells of grid (row order) into bytes 0 to 2,239 of words
// (codec order: the cell in row r and column c becomes word 28c + r). Both
// arrays must hold at least kMapBytes bytes (std::length_error otherwise);
// no other byte of words is touched.
void GridToCodecOrder(const ByteArray& grid, ByteArray& words);

// The reverse: copies words 0 to 1,119 of words (codec order) into bytes 0
// to 2,239 of grid (row order). Both arrays must hold at least kMapBytes
// bytes (std::length_error otherwise); no other byte of grid is touched.
void CodecOrderToGrid(const ByteArray& words, ByteArray& grid);

} // namespace velmor
