// Blocks measured in their file and planned for a build: untouched blocks
// keep their bytes however they were packed, edited blocks are packed with
// the window's rule or the shortest packing as their room requires, and every
// problem names its block and stops the whole build.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ByteBuilders.h"
#include "project/BlockCodec.h"
#include "project/BuildPlan.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"

namespace velmor::project {
namespace {

using testing::Concat;
using testing::Hex;
using testing::Repeat;

ByteArray PackData(const ByteArray& data) {
    ByteArray packed(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(data.size()))));
    packed.resize(
        static_cast<std::size_t>(TRLE().CompressData(data, packed, static_cast<std::int32_t>(data.size()))));
    return packed;
}

// A grid whose words follow the counter, with a run of 7s in its last
// column: it packs small.
ByteArray Grid() {
    ByteArray words(kMapBytes);
    for (std::size_t i = 0; i < kMapBytes / 2; ++i) {
        const std::size_t word = i < 1092 ? i : 7;
        words[2 * i] = static_cast<std::uint8_t>(word >> 8);
        words[2 * i + 1] = static_cast<std::uint8_t>(word);
    }
    ByteArray grid(kMapBytes);
    CodecOrderToGrid(words, grid);
    return grid;
}

ByteArray Distinct(std::size_t count, std::uint8_t start) {
    ByteArray bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 3 * i);
    return bytes;
}

// A file with three blocks between other bytes: "title" (data, packed by the
// window), "runs" (129 equal bytes packed as one repeat, 80 41, where the
// window writes 81 41 00 41) and "level" (a map packed by the window).
class Plan : public ::testing::Test {
protected:
    Plan() {
        title = Concat({Repeat('T', 60), Distinct(40, 1)});
        runs = Repeat('A', 129);
        grid = Grid();
        const ByteArray titlePacked = PackData(title);
        const ByteArray levelPacked = PackBlock(BlockKind::Map, grid, false);
        titleAt = 0x10;
        runsAt = titleAt + static_cast<std::int32_t>(titlePacked.size()) + 4;
        levelAt = runsAt + 2 + 6;
        file = Concat({Repeat(0xEE, 0x10), titlePacked, Repeat(0x11, 4), Hex("80 41"), Repeat(0x22, 6),
                       levelPacked, Repeat(0x33, 20)});
        table.projectName = "game.toml";
        table.file = "GAME.DAT";
        table.blocks = {Entry("title", BlockKind::Data, titleAt, 100, 3),
                        Entry("runs", BlockKind::Data, runsAt, 129, 8),
                        Entry("level", BlockKind::Map, levelAt, static_cast<std::int32_t>(kMapBytes), 13)};
    }

    static BlockEntry Entry(const char* name, BlockKind kind, std::int32_t offset, std::int32_t size,
                            std::uint32_t line) {
        BlockEntry block;
        block.name = name;
        block.kind = kind;
        block.offset = offset;
        block.size = size;
        block.place = {line, 1};
        return block;
    }

    // Every block file as extract writes it, with the edits given.
    std::vector<std::optional<ByteArray>> Files(std::optional<ByteArray> t, std::optional<ByteArray> r,
                                                std::optional<ByteArray> l) {
        return {std::move(t), std::move(r), std::move(l)};
    }
    std::vector<std::optional<ByteArray>> Untouched() { return Files(title, runs, grid); }

    BuildPlan Make(const std::vector<std::optional<ByteArray>>& files, PlanOptions options = {}) {
        measured = MeasureBlocks(table, file);
        return PlanBuild(table, file, measured, files, options);
    }

    ByteArray title, runs, grid, file;
    std::int32_t titleAt = 0, runsAt = 0, levelAt = 0;
    ProjectTable table;
    std::vector<MeasuredBlock> measured;
};

TEST_F(Plan, MeasuringUnpacksEveryBlockAsTheWindowReadsIt) {
    const auto m = MeasureBlocks(table, file);
    ASSERT_EQ(m.size(), 3U);
    EXPECT_EQ(m[0].bytes, title);
    EXPECT_EQ(m[0].packedSize, static_cast<std::int32_t>(PackData(title).size()));
    EXPECT_EQ(m[0].room, m[0].packedSize);
    EXPECT_EQ(m[1].bytes, runs);
    EXPECT_EQ(m[1].packedSize, 2);
    EXPECT_EQ(m[2].bytes, grid);
    EXPECT_EQ(m[2].packedSize, static_cast<std::int32_t>(PackBlock(BlockKind::Map, grid, false).size()));
    for (const MeasuredBlock& block : m)
        EXPECT_EQ(block.problem, "");
}

TEST_F(Plan, UntouchedBlocksKeepTheirBytesAndRebuildTheIdenticalFile) {
    const BuildPlan plan = Make(Untouched(), {.best = true, .compareRepacking = true});
    EXPECT_EQ(plan.problems, 0U);
    EXPECT_EQ(plan.changedBytes, 0);
    for (const PlannedBlock& block : plan.blocks) {
        EXPECT_EQ(block.state, BlockState::Untouched);
        EXPECT_EQ(block.packing, Packing::Original);
    }
    // The window packs "runs" in 4 bytes where the file holds 2.
    EXPECT_EQ(plan.blocks[0].windowRepacks, true);
    EXPECT_EQ(plan.blocks[1].windowRepacks, false);
    EXPECT_EQ(plan.blocks[2].windowRepacks, true);

    ByteArray rebuilt = file;
    ApplyPlan(table, plan, rebuilt);
    EXPECT_EQ(rebuilt, file);
}

TEST_F(Plan, EditedBlocksArePackedByTheWindowOrShortestWhereTheWindowsDoesNotFit) {
    ByteArray newTitle = title;
    newTitle[70] = 'X';
    ByteArray newGrid = grid;
    newGrid[2 * 39 + 1] = 9; // the word in row 1, column 40: 7 becomes 9, a literal of 16 bits
    table.blocks[2].room = static_cast<std::int32_t>(PackBlock(BlockKind::Map, grid, false).size()) + 8;
    const BuildPlan plan = Make(Files(newTitle, Repeat('B', 129), newGrid));
    ASSERT_EQ(plan.problems, 0U);

    EXPECT_EQ(plan.blocks[0].state, BlockState::Edited);
    EXPECT_EQ(plan.blocks[0].packing, Packing::Window);
    EXPECT_EQ(plan.blocks[0].packed, PackData(newTitle));
    // The window's 81 42 00 42 is longer than the room of 2 bytes.
    EXPECT_EQ(plan.blocks[1].packing, Packing::Shortest);
    EXPECT_EQ(plan.blocks[1].packed, Hex("80 42"));
    EXPECT_EQ(plan.blocks[2].state, BlockState::Edited);

    ByteArray rebuilt = file;
    ApplyPlan(table, plan, rebuilt);
    const auto m = MeasureBlocks(table, rebuilt);
    EXPECT_EQ(m[0].bytes, newTitle);
    EXPECT_EQ(m[1].bytes, Repeat('B', 129));
    EXPECT_EQ(m[2].bytes, newGrid);
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < file.size(); ++i)
        changed += file[i] != rebuilt[i] ? 1 : 0;
    EXPECT_EQ(plan.changedBytes, changed);
}

TEST_F(Plan, BestPacksEveryEditedBlockShortestAndAShorterBlockLeavesTheRestOfItsRoom) {
    const ByteArray flat = Repeat('Z', 100);
    const BuildPlan plan = Make(Files(flat, runs, grid), {.best = true});
    ASSERT_EQ(plan.problems, 0U);
    EXPECT_EQ(plan.blocks[0].packing, Packing::Shortest);
    EXPECT_EQ(plan.blocks[0].packed, Hex("9D 5A"));

    ByteArray rebuilt = file;
    ApplyPlan(table, plan, rebuilt);
    ByteArray expected = file;
    expected[static_cast<std::size_t>(titleAt)] = 0x9D;
    expected[static_cast<std::size_t>(titleAt) + 1] = 0x5A;
    EXPECT_EQ(rebuilt, expected);
}

TEST_F(Plan, ABlockThatDoesNotFitEvenShortestIsNamedWithItsOvershoot) {
    const BuildPlan plan = Make(Files(title, Distinct(129, 0), grid));
    EXPECT_EQ(plan.problems, 1U);
    EXPECT_EQ(plan.blocks[1].packing, Packing::Shortest);
    EXPECT_EQ(plan.blocks[1].newPackedSize, 131);
    EXPECT_EQ(plan.blocks[1].overshoot, 129);
    EXPECT_EQ(plan.blocks[1].problem,
              "game.toml:8:1: block \"runs\": packed in 131 bytes even with the shortest "
              "packing, 129 bytes more than its room of 2 bytes");
    EXPECT_THROW(ApplyPlan(table, plan, file), std::logic_error);
}

TEST_F(Plan, BlockFilesThatCannotBeBuiltAreProblems) {
    ByteArray highWord = grid;
    highWord[2 * 41] |= 0x80; // row 2, column 2
    const BuildPlan plan = Make(Files(std::nullopt, Repeat('A', 130), highWord));
    EXPECT_EQ(plan.problems, 3U);
    EXPECT_EQ(plan.blocks[0].state, BlockState::Missing);
    EXPECT_EQ(plan.blocks[0].problem,
              "game.toml:3:1: block \"title\": blocks/title.bin is missing (extract writes it)");
    EXPECT_EQ(plan.blocks[1].state, BlockState::Edited);
    EXPECT_EQ(plan.blocks[1].problem,
              "game.toml:8:1: block \"runs\": blocks/runs.bin holds 130 bytes, the block "
              "129 bytes: a block keeps its size (change size in the table to change it)");
    EXPECT_EQ(plan.blocks[2].problem,
              "game.toml:13:1: block \"level\": the word at row 2, column 2 ($801D) of "
              "blocks/level.bin has bit 15 set, which a packed map does not keep");
}

struct MeasureCase {
    const char* name;
    std::int32_t offset; // of block "b" (data, 4 bytes), after "a" at 0 with 2 packed bytes (room 3)
    std::optional<std::int32_t> room;
    std::string problem;
};

void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class Measure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, NamesTheBlockThatCannotStayWhereTheTableSays) {
    // a: 83 61 (four 'a') and a spare byte; b at 6: 83 63 (four 'c'); at 8 a
    // repeat header whose byte the file lacks.
    const ByteArray file = Hex("83 61 00 01 62 62 83 63 FF");
    ProjectTable table;
    table.projectName = "p.toml";
    BlockEntry a;
    a.name = "a";
    a.size = 4;
    a.room = 3;
    a.place = {2, 1};
    BlockEntry b;
    b.name = "b";
    b.offset = GetParam().offset;
    b.size = 4;
    b.room = GetParam().room;
    b.place = {7, 3};
    table.blocks = {a, b};
    const auto m = MeasureBlocks(table, file);
    EXPECT_EQ(m[0].problem, "");
    EXPECT_EQ(m[1].problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Measure,
    ::testing::Values(
        MeasureCase{"Fits", 6, std::nullopt, ""}, MeasureCase{"FitsItsRoom", 6, 3, ""},
        MeasureCase{"PastTheEnd", 9, std::nullopt,
                    "p.toml:7:3: block \"b\": its offset $000009 lies past the end of the file (9 bytes)"},
        MeasureCase{
            "EndsEarly", 8, std::nullopt,
            "p.toml:7:3: block \"b\": the packed bytes at its offset end before its 4 bytes are unpacked "
            "(read from 1 byte up to the end of the file)"},
        MeasureCase{
            "PackedLongerThanItsRoom", 6, 1,
            "p.toml:7:3: block \"b\": its packed bytes (2 bytes, $000006 - $000007) do not fit its room of "
            "1 byte"},
        MeasureCase{
            "RoomPastTheEnd", 6, 4,
            "p.toml:7:3: block \"b\": its room $000006 - $000009 reaches past the end of the file (9 bytes)"},
        MeasureCase{
            "RoomsOverlap", 2, 7,
            "p.toml:7:3: block \"b\": its room $000002 - $000008 overlaps the room of block \"a\" (line 2, "
            "$000000 - $000002)"}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmor::project
