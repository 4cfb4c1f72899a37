// Finding packed blocks by their unpacked bytes: every block of a file of
// many blocks by its whole dump, a longer one and a shorter one, and the fast
// scan against the plain one (unpack at every offset, then compare).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "ByteBuilders.h"
#include "PackedBlockFile.h"
#include "ReferenceFind.h"
#include "velmor/Errors.h"
#include "velmor/Find.h"
#include "velmor/MapGrid.h"

namespace velmor {
namespace {

using testing::Concat;
using testing::Hex;
using testing::PackedBlockFile;

// The fast scan, checked against the plain one where the file is small
// (the plain one unpacks a whole dump at every offset).
std::vector<FindMatch> Find(std::span<const std::uint8_t> bytes, FindKind kind,
                            std::span<const std::uint8_t> dump, std::int32_t minLength) {
    const TFindPattern pattern(kind, dump, minLength);
    std::vector<FindMatch> fast = FindBlocks(bytes, 0, bytes.size(), pattern);
    if (bytes.size() <= 40'000) {
        EXPECT_EQ(fast, reference::FindBlocksPlain(bytes, 0, bytes.size(), kind, dump, pattern.MinLength()));
    }
    return fast;
}

std::vector<FindMatch> FindWhole(std::span<const std::uint8_t> bytes, FindKind kind,
                                 std::span<const std::uint8_t> dump) {
    return Find(bytes, kind, dump, TFindPattern::DefaultMinLength(kind, dump, false));
}

// The plain scan over the whole file of blocks, for some of its blocks.
void ExpectPlainAgrees(const PackedBlockFile& file, const testing::PackedBlock& block,
                       std::int32_t minLength) {
    const FindKind kind = block.map ? FindKind::Map : FindKind::Data;
    const TFindPattern pattern(kind, block.unpacked, minLength);
    EXPECT_EQ(FindBlocks(file.bytes, 0, file.bytes.size(), pattern),
              reference::FindBlocksPlain(file.bytes, 0, file.bytes.size(), kind, block.unpacked, minLength));
}

const PackedBlockFile& Haystack() {
    static const PackedBlockFile file = testing::MakePackedBlockFile(2412, 30);
    return file;
}

// The only matches of a block's whole dump are the block itself and any
// other block that unpacks to the same bytes.
TEST(FindBlocks, FindsEveryBlockByItsWholeDumpAndNothingElse) {
    const PackedBlockFile& file = Haystack();
    for (const auto& block : file.blocks) {
        SCOPED_TRACE(block.offset);
        const FindKind kind = block.map ? FindKind::Map : FindKind::Data;
        const std::vector<FindMatch> matches = FindWhole(file.bytes, kind, block.unpacked);
        const auto length = static_cast<std::int32_t>(block.unpacked.size());
        ASSERT_EQ(matches, (std::vector<FindMatch>{{block.offset, length, block.packedSize}}));
    }
    ExpectPlainAgrees(file, file.blocks[0], 1);   // a data block, any of its bytes
    ExpectPlainAgrees(file, file.blocks[2], 200); // a map
}

TEST(FindBlocks, FindsEveryDataBlockByLongerAndShorterDumps) {
    const PackedBlockFile& file = Haystack();
    for (const auto& block : file.blocks) {
        if (block.map) continue;
        SCOPED_TRACE(block.offset);
        const auto size = static_cast<std::int32_t>(block.unpacked.size());
        // More than the block: what follows it in memory does not hold it
        // back (the filler after it may by chance unpack to a byte or two more).
        const ByteArray longer = Concat({block.unpacked, Hex("5A A5 5A A5 C3 3C")});
        std::vector<FindMatch> matches = Find(file.bytes, FindKind::Data, longer, size);
        auto it = std::find_if(matches.begin(), matches.end(),
                               [&](const FindMatch& m) { return m.offset == block.offset; });
        ASSERT_NE(it, matches.end());
        EXPECT_GE(it->length, size);
        if (it->length == size) {
            EXPECT_EQ(it->packedSize, block.packedSize);
        }
        // Less than the block: its first bytes, matched in full.
        const std::size_t shorter = 1 + block.unpacked.size() / 3;
        matches = FindWhole(file.bytes, FindKind::Data, std::span(block.unpacked).first(shorter));
        it = std::find_if(matches.begin(), matches.end(),
                          [&](const FindMatch& m) { return m.offset == block.offset; });
        ASSERT_NE(it, matches.end());
        EXPECT_EQ(it->length, static_cast<std::int32_t>(shorter));
        EXPECT_LE(it->packedSize, block.packedSize);
    }
}

TEST(FindBlocks, FindsMapsByPartialAndShortGrids) {
    const PackedBlockFile& file = Haystack();
    for (const auto& block : file.blocks) {
        if (!block.map) continue;
        SCOPED_TRACE(block.offset);
        // The first rows only: the cells the dump lacks are not compared.
        const auto rows = std::span(block.unpacked).first(80 * 10);
        std::vector<FindMatch> matches = FindWhole(file.bytes, FindKind::Map, rows);
        ASSERT_EQ(matches, (std::vector<FindMatch>{{block.offset, 800, block.packedSize}}));
        // A grid whose last column is wrong matches up to that column.
        ByteArray edited = block.unpacked;
        edited[2 * 39] ^= 0x01;
        matches = Find(file.bytes, FindKind::Map, edited, 64);
        ASSERT_FALSE(matches.empty());
        EXPECT_EQ(matches.front(), (FindMatch{block.offset, 2 * 28 * 39, block.packedSize}));
        EXPECT_TRUE(FindWhole(file.bytes, FindKind::Map, edited).empty());
    }
}

// Random files, with dumps unpacked at random offsets of them: long partial
// matches, packets cut by the window or by the file's end, and ranges.
TEST(FindBlocks, AgreesWithThePlainScan) {
    std::mt19937 rng(77);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ByteArray bytes = testing::SampleData(rng, round % 4, 3000 + rng() % 12000);
        for (std::size_t k = 0; k < bytes.size(); k += 1 + rng() % 64)
            bytes[k] = static_cast<std::uint8_t>(0x80 + rng() % 16); // frequent short runs
        const std::size_t at = rng() % bytes.size();
        const auto window =
            std::span(bytes).subspan(at, std::min<std::size_t>(kFindWindow, bytes.size() - at));
        ByteArray dump(1 + rng() % 3000);
        dump.resize(UnpackedPart(TRLE().DecompressData(window, dump)));
        if (dump.empty()) dump.push_back(bytes[at]);
        const auto minLength = static_cast<std::int32_t>(1 + rng() % std::min<std::size_t>(dump.size(), 80));
        const std::vector<FindMatch> matches = Find(bytes, FindKind::Data, dump, minLength);
        EXPECT_TRUE(std::any_of(matches.begin(), matches.end(), [&](const FindMatch& m) {
            return m.offset == static_cast<std::int64_t>(at);
        }));

        const ByteArray grid = testing::SampleGrid(rng);
        Find(bytes, FindKind::Map, grid, 2 + 2 * static_cast<std::int32_t>(rng() % 20));

        const std::size_t first = rng() % bytes.size();
        const std::size_t last = first + rng() % (bytes.size() - first + 1);
        const TFindPattern pattern(FindKind::Data, dump, minLength);
        EXPECT_EQ(FindBlocks(bytes, first, last, pattern, 1'000'000),
                  reference::FindBlocksPlain(bytes, first, last, FindKind::Data, dump, minLength, 1'000'000));
    }
}

TEST(FindBlocks, ComparesMapWordsWithoutBit15) {
    // Words 0, 1, 1, 2, $123, $123, then 3s: codes 11 11 10 11, a literal,
    // 10, 11, then 10s.
    ByteArray words(kMapBytes);
    for (std::size_t i = 0; i < kMapBytes; i += 2)
        words[i + 1] = 3;
    const ByteArray start = Hex("00 00 00 01 00 01 00 02 01 23 01 23");
    std::copy(start.begin(), start.end(), words.begin());
    ByteArray packed(kMapBytes);
    packed.resize(static_cast<std::size_t>(TRLE().CompressMap(words, packed, kMapBytes)));
    ByteArray grid(kMapBytes);
    CodecOrderToGrid(words, grid);
    grid[80 * 4] |= 0x80; // the word $123 (row 4, column 0) with bit 15 set
    const auto size = static_cast<std::int32_t>(packed.size());
    const ByteArray file = Concat({Hex("77"), packed, Hex("80")});
    EXPECT_EQ(FindWhole(file, FindKind::Map, grid), (std::vector<FindMatch>{{1, 2240, size}}));
    // The stream needs all of its bits: one byte fewer and it ends inside the grid.
    EXPECT_TRUE(FindWhole(std::span(file).first(packed.size()), FindKind::Map, grid).empty());
}

TEST(FindBlocks, ReportsThePacketsOfTheMatchedBytes) {
    // $41 x 4, then the literal "BCD": a dump "AAAAB?" matches 5 bytes, and
    // unpacking those takes both packets.
    const ByteArray packed = Hex("FD 41 02 42 43 44");
    EXPECT_EQ(Find(packed, FindKind::Data, Hex("41 41 41 41 42 00"), 5), (std::vector<FindMatch>{{0, 5, 6}}));
    EXPECT_EQ(Find(packed, FindKind::Data, Hex("41 41 41 41 00"), 4), (std::vector<FindMatch>{{0, 4, 2}}));
    // A literal cut by the file's end still gives the bytes that are there.
    EXPECT_EQ(Find(std::span(packed).first(5), FindKind::Data, Hex("41 41 41 41 42 43"), 6),
              (std::vector<FindMatch>{{0, 6, 5}}));
}

TEST(FindPattern, RefusesWhatCannotMatch) {
    const ByteArray dump = Hex("01 02 03");
    EXPECT_THROW(TFindPattern(FindKind::Data, {}, 1), ELimitError);
    EXPECT_THROW(TFindPattern(FindKind::Data, dump, 0), ELimitError);
    EXPECT_THROW(TFindPattern(FindKind::Data, dump, 4), ELimitError);
    EXPECT_THROW(TFindPattern(FindKind::Map, Hex("01"), 1), ELimitError);
    EXPECT_EQ(TFindPattern(FindKind::Map, dump, 1).MinLength(), 2);
    const ByteArray large(70'000, 0x11);
    EXPECT_THROW(TFindPattern::DefaultMinLength(FindKind::Data, large, false), ELimitError);
    EXPECT_EQ(TFindPattern::DefaultMinLength(FindKind::Data, large, true), kFindDefaultPartialLength);
    EXPECT_EQ(TFindPattern::DefaultMinLength(FindKind::Data, dump, true), 3);
    EXPECT_EQ(TFindPattern::DefaultMinLength(FindKind::Map, ByteArray(kMapBytes + 7), false), 2240);
}

TEST(FindBlocks, SortsLongestFirst) {
    std::vector<FindMatch> matches{{9, 10, 3}, {2, 40, 8}, {5, 10, 4}, {7, 40, 1}};
    SortLongestFirst(matches);
    EXPECT_EQ(matches, (std::vector<FindMatch>{{2, 40, 8}, {7, 40, 1}, {5, 10, 4}, {9, 10, 3}}));
}

} // namespace
} // namespace velmor
