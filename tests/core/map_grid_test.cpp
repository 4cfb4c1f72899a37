// Reordering a map grid between row order (the file) and column order (the
// map codec).
#include <gtest/gtest.h>

#include <stdexcept>

#include "velmor/MapGrid.h"

namespace velmor {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

// A grid whose cell in row r and column c holds the word r * 256 + c.
ByteArray NumberedGrid(std::size_t size = kMapBytes) {
    ByteArray grid(size, kUntouched);
    for (int r = 0; r < kMapRows; ++r) {
        for (int c = 0; c < kMapColumns; ++c) {
            grid[static_cast<std::size_t>(80 * r + 2 * c)] = static_cast<std::uint8_t>(r);
            grid[static_cast<std::size_t>(80 * r + 2 * c + 1)] = static_cast<std::uint8_t>(c);
        }
    }
    return grid;
}

TEST(MapGrid, CellInRowRColumnCBecomesWord28CPlusR) {
    const ByteArray grid = NumberedGrid();
    ByteArray words(kMapBytes + 2, kUntouched);
    GridToCodecOrder(grid, words);
    for (int c = 0; c < kMapColumns; ++c) {
        for (int r = 0; r < kMapRows; ++r) {
            const auto i = static_cast<std::size_t>(2 * (28 * c + r));
            ASSERT_EQ(words[i], r) << "row " << r << " column " << c;
            ASSERT_EQ(words[i + 1], c) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(words[kMapBytes], kUntouched);
    EXPECT_EQ(words[kMapBytes + 1], kUntouched);
}

TEST(MapGrid, CodecOrderBackToRowOrderRestoresTheGrid) {
    const ByteArray grid = NumberedGrid(kMapBytes + 3);
    ByteArray words(kMapBytes);
    GridToCodecOrder(grid, words);
    ByteArray back(kMapBytes + 3, kUntouched);
    CodecOrderToGrid(words, back);
    EXPECT_EQ(back, grid); // the 3 bytes after the grid stay untouched in both
}

TEST(MapGrid, ArraysShorterThanTheGridAreRefusedBeforeWriting) {
    const ByteArray full(kMapBytes, 1);
    const ByteArray shortArray(kMapBytes - 1, 1);
    ByteArray out(kMapBytes, kUntouched);
    ByteArray shortOut(kMapBytes - 1, kUntouched);
    EXPECT_THROW(GridToCodecOrder(shortArray, out), std::length_error);
    EXPECT_THROW(GridToCodecOrder(full, shortOut), std::length_error);
    EXPECT_THROW(CodecOrderToGrid(shortArray, out), std::length_error);
    EXPECT_THROW(CodecOrderToGrid(full, shortOut), std::length_error);
    EXPECT_EQ(out, ByteArray(kMapBytes, kUntouched));
    EXPECT_EQ(shortOut, ByteArray(kMapBytes - 1, kUntouched));
}

} // namespace
} // namespace velmor
