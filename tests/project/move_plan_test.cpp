// Pointers and free space: the table's [[free]] tables and pointers read and
// refused with their places, the addresses of the bank layouts, and blocks
// that grew past their rooms moved to free space with their pointers
// rewritten.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ByteBuilders.h"
#include "project/BlockCodec.h"
#include "project/BuildPlan.h"
#include "project/MovePlan.h"
#include "project/Pointers.h"

namespace velmor::project {
namespace {

using testing::Ascending;
using testing::Concat;
using testing::Repeat;

ProjectTable Load(const std::string& text) { return LoadProject(text, "game.toml"); }

std::vector<std::string> Problems(const std::string& text) {
    try {
        Load(text);
    } catch (const EProjectTableError& e) {
        return e.Problems();
    }
    return {};
}

TEST(PointerTable, PointersAndFreeSpaceAreRead) {
    const ProjectTable table = Load(R"(file = "GAME.DAT"
[[free]]
offset = "$1F0000"
size = 0x10000
fill = 0xFF

[[block]]
name = "level1"
offset = "$40000"
size = 4
pointers = [ { at = "$8123", format = "le24", base = "$C00000" },
             { at = ["$9000", "$9100", "$9200"], format = "le24" },
             { at = 16, format = "be16", map = "lorom" } ]
)");
    ASSERT_EQ(table.free.size(), 1U);
    EXPECT_EQ(table.free[0].offset, 0x1F0000);
    EXPECT_EQ(table.free[0].size, 0x10000);
    EXPECT_EQ(table.fill, 0xFF);
    const std::vector<PointerEntry>& pointers = table.blocks.at(0).pointers;
    ASSERT_EQ(pointers.size(), 3U);
    EXPECT_EQ(pointers[0].base, 0xC00000);
    EXPECT_EQ(PointerBytes(pointers[0]), (std::vector<std::int64_t>{0x8123, 0x8124, 0x8125}));
    EXPECT_EQ(PointerBytes(pointers[1]), (std::vector<std::int64_t>{0x9000, 0x9100, 0x9200}));
    EXPECT_EQ(pointers[2].map, AddressMap::LoRom);
    EXPECT_EQ(PointerBytes(pointers[2]), (std::vector<std::int64_t>{17, 16})); // low byte first
    EXPECT_EQ(pointers[2].place.line, 13U);
    EXPECT_EQ(PointerText(pointers[1]), "pointer at $009000, $009100, $009200");
}

TEST(PointerTable, EveryBadPointerAndFreeRangeIsRefusedInOneRunWithItsPlace) {
    const std::vector<std::string> problems = Problems(R"(file = "GAME.DAT"
[[free]]
offset = 0x1000
size = 0x100
fill = 0
[[free]]
offset = 0x10F0
size = 0x20
fill = 1
[[block]]
name = "a"
offset = 0
size = 1
pointers = [ { at = 0x20, format = "le24" }, { at = 0x22, format = "le16" },
             { at = 0x1010, format = "le16" }, { at = [1, 2], format = "le24" },
             { at = 3, format = "le12" }, { at = 4, format = "le16", map = "snes" },
             { at = 5, format = "le16", bank = 2 }, { at = [6, 6], format = "be16" } ]
)");
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "game.toml:9:8: free 2: fill 1 differs from the fill 0 at line 2 (the rooms of "
                  "blocks that move take one fill)",
                  "game.toml:14:46: block \"a\": pointer at $000022 shares the byte $000022 with the "
                  "pointer at $000020 of block \"a\" (line 14)",
                  "game.toml:15:14: block \"a\": pointer at $001010 lies in free $001000 - $0010FF "
                  "(line 2), where a block that moves may be written",
                  "game.toml:15:55: block \"a\": pointer 4: at lists 2 offsets; a le24 pointer takes "
                  "one, or one a byte (3, low byte first)",
                  "game.toml:16:33: block \"a\": pointer 5: format must be le16, be16, le24, be24, le32 "
                  "or be32, not \"le12\"",
                  "game.toml:16:76: block \"a\": pointer 6: map must be \"linear\", \"lorom\" or "
                  "\"hirom\", not \"snes\"",
                  "game.toml:17:41: block \"a\": pointer 7: unknown key \"bank\" (a pointer has at, "
                  "format, base and map)",
                  "game.toml:17:60: block \"a\": pointer 8: two of its bytes are at $000006",
              }));
    EXPECT_EQ(
        Problems("file = \"G\"\n[[free]]\noffset = 16\nsize = 8\n[[free]]\noffset = 20\nsize = 8\n"),
        (std::vector<std::string>{"game.toml:5:1: free $000014 - $00001B overlaps free $000010 - $000017 "
                                  "(line 2)"}));
    // Each free range is counted in the table, refused ones too.
    EXPECT_EQ(Problems("file = \"G\"\n[[free]]\noffset = 16\nsize = 0\n[[free]]\noffset = 64\nsize = 8\n"
                       "fill = 256\n[[free]]\noffset = 96\nsize = 8\nsort = 1\n"),
              (std::vector<std::string>{
                  "game.toml:4:8: free 1: size 0 is out of range (allowed: 1 to 9007199254740976: it ends "
                  "inside the largest offset)",
                  "game.toml:8:8: free 2: fill 256 is out of range (allowed: 0 to 255: a byte)",
                  "game.toml:12:1: free 3: unknown key \"sort\" (free space has offset, size and fill)"}));
}

TEST(PointerTable, PointersAndFreeSpaceMayNotLieInARoomOrPastTheFile) {
    const ProjectTable table = Load(R"(file = "GAME.DAT"
[[free]]
offset = 0x30
size = 0x12
[[free]]
offset = 0x110
size = 0x10
[[block]]
name = "a"
offset = 0x40
size = 3
room = 8
pointers = [ { at = 0x46, format = "le16" }, { at = 0xFF, format = "le16" } ]
)");
    const ByteArray file = Concat({Repeat(0, 0x40), testing::Hex("02 41 42 43"), Repeat(0, 0xBC)});
    MemoryBytes bytes(file);
    const std::vector<MeasuredBlock> measured = MeasureBlocks(table, bytes);
    ASSERT_EQ(measured[0].problem, "");
    EXPECT_EQ(
        TableLayoutProblems(table, measured, static_cast<std::int64_t>(file.size())),
        (std::vector<std::string>{
            "game.toml:2:1: free $000030 - $000041 overlaps the room of block \"a\" (line 8, $000040 - "
            "$000047)",
            "game.toml:5:1: free $000110 - $00011F reaches past the end of the file (256 bytes)",
            "game.toml:13:14: block \"a\": pointer at $000046 (le16) lies in the room of block \"a\" "
            "(line 8, $000040 - $000047), which a build may write over",
            "game.toml:13:46: block \"a\": pointer at $0000FF (le16) lies past the end of the file (256 "
            "bytes)",
        }));
}

TEST(PointerTable, AddressesOfTheMaps) {
    struct Case {
        AddressMap map;
        std::int64_t base;
        std::int64_t offset;
        std::optional<std::int64_t> address;
    };
    for (const Case& c : std::vector<Case>{
             {AddressMap::Linear, 0, 0x1234, 0x1234},
             {AddressMap::Linear, 0x08000000, 0x1234, 0x08001234},
             {AddressMap::LoRom, 0, 0x0000, 0x008000},
             {AddressMap::LoRom, 0, 0x7FFF, 0x00FFFF},
             {AddressMap::LoRom, 0, 0x8000, 0x018000},
             {AddressMap::LoRom, 0, 0x1F0000, 0x3E8000},
             {AddressMap::LoRom, 0x800000, 0x1F0123, 0xBE8123},
             {AddressMap::LoRom, 0, 0x400000, std::nullopt},
             {AddressMap::HiRom, 0, 0x12345, 0xC12345},
             {AddressMap::HiRom, 0, 0x3FFFFF, 0xFFFFFF},
             {AddressMap::HiRom, 0, 0x400000, std::nullopt},
         }) {
        PointerEntry pointer;
        pointer.map = c.map;
        pointer.base = c.base;
        SCOPED_TRACE(std::string(AddressMapName(c.map)) + " " + HexText(c.offset));
        EXPECT_EQ(AddressOf(pointer, c.offset), c.address);
    }
    PointerEntry split;
    split.format = PointerFormat::Be24;
    split.at = {9, 3, 6};
    const auto writes = PointerWrites(split, 0xABCDEF);
    EXPECT_EQ(writes, (std::vector<std::pair<std::int64_t, std::uint8_t>>{{9, 0xEF}, {3, 0xCD}, {6, 0xAB}}));
    ByteArray bytes(10);
    for (const auto& [at, value] : writes)
        bytes[static_cast<std::size_t>(at)] = value;
    MemoryBytes file(bytes);
    EXPECT_EQ(ReadPointer(split, file), 0xABCDEF);
}

// A file of 64 KiB with two data blocks that grow past their rooms, and the
// table text before the free space and pointers are added.
class Moves : public ::testing::Test {
protected:
    Moves() : file(0x10000, 0xEE) {
        a = Repeat('A', 120); // a repeat: 2 bytes packed, in a room of 41
        b = Repeat('B', 35);  // 2 bytes packed, in a room of 31
        Put(0x100, PackBlock(BlockKind::Data, a, false));
        Put(0x200, PackBlock(BlockKind::Data, b, false));
    }

    void Put(std::size_t at, const ByteArray& bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    }

    // The table, with the pointers of a and b (each placed in the file as
    // they would be today) and the free space given.
    void Table(const std::string& free, const std::string& aPointers, const std::string& bPointers) {
        table = Load("file = \"GAME.DAT\"\n" + free +
                     "[[block]]\nname = \"a\"\noffset = 0x100\nsize = 120\nroom = 41\n" + "pointers = [" +
                     aPointers + "]\n[[block]]\nname = \"b\"\noffset = 0x200\nsize = 35\nroom = 31\n" +
                     "pointers = [" + bPointers + "]\n");
        for (const BlockEntry& block : table.blocks)
            for (const PointerEntry& pointer : block.pointers)
                for (const auto& [at, value] : PointerWrites(pointer, *AddressOf(pointer, block.offset)))
                    file[static_cast<std::size_t>(at)] = value;
    }

    BuildPlan Make(const ByteArray& aEdit, const ByteArray& bEdit, bool check = false) {
        MemoryBytes bytes(file);
        measured = MeasureBlocks(table, bytes);
        BuildPlan plan = PlanBuild(table, bytes, measured, {aEdit, bEdit}, {});
        PlanMoves(table, bytes, measured, plan, check);
        return plan;
    }

    // The block the pointer leads to in built, unpacked.
    ByteArray Follow(const ByteArray& built, const PointerEntry& pointer, AddressMap map, std::int32_t size) {
        MemoryBytes bytes(built);
        std::int64_t address = ReadPointer(pointer, bytes);
        std::int64_t offset = address;
        if (map == AddressMap::LoRom) offset = (address >> 16) * 0x8000 + (address & 0x7FFF);
        return UnpackBlock(bytes, BlockKind::Data, offset, size).bytes;
    }

    ByteArray file, a, b;
    ProjectTable table;
    std::vector<MeasuredBlock> measured;
};

// A message after its "game.toml:L:C: ".
std::string WithoutPlace(const std::string& message) { return message.substr(message.find(": ") + 2); }

const std::string kTwoTies = "[[free]]\noffset = 0x5000\nsize = 0x90\nfill = 0xFF\n"
                             "[[free]]\noffset = 0x3000\nsize = 0x90\n";
const std::string kLoromAndSplit =
    "{ at = 0x10, format = \"le24\", map = \"lorom\" }, { at = [0x20, 0x30, 0x40], format = \"le24\" }";
const std::string kBe16Lorom = "{ at = 0x50, format = \"be16\", map = \"lorom\" }";

TEST_F(Moves, GrownBlocksTakeTheSmallestFreeRangeAndTheirPointersFollow) {
    // a (121 bytes packed, room 41) takes the lower of the two ranges that
    // tie; b (36 bytes, room 31) then takes the room a left, the smallest
    // free range that holds it, after it was filled.
    Table(kTwoTies, kLoromAndSplit, kBe16Lorom);
    const ByteArray aEdit = Ascending(120);
    const ByteArray bEdit = Ascending(35);
    const BuildPlan plan = Make(aEdit, bEdit);
    ASSERT_EQ(plan.problems, 0U) << plan.blocks[0].problem << plan.blocks[1].problem;
    EXPECT_EQ(plan.moved, 2U);
    EXPECT_EQ(plan.blocks[0].movedTo, 0x3000);
    EXPECT_EQ(plan.blocks[1].movedTo, 0x100);

    ByteArray built = file;
    ApplyPlan(table, plan, built);
    EXPECT_EQ(Follow(built, table.blocks[0].pointers[0], AddressMap::LoRom, 120), aEdit);
    EXPECT_EQ(Follow(built, table.blocks[0].pointers[1], AddressMap::Linear, 120), aEdit);
    EXPECT_EQ(Follow(built, table.blocks[1].pointers[0], AddressMap::LoRom, 35), bEdit);
    MemoryBytes builtBytes(built);
    EXPECT_EQ(ReadPointer(table.blocks[1].pointers[0], builtBytes), 0x8100);

    // Nothing else changed but the rooms left, filled: a's room under b.
    ByteArray expected = file;
    std::fill_n(expected.begin() + 0x100, 41, 0xFF);
    std::fill_n(expected.begin() + 0x200, 31, 0xFF);
    const ByteArray aPacked = PackBlock(BlockKind::Data, aEdit, true);
    const ByteArray bPacked = PackBlock(BlockKind::Data, bEdit, true);
    std::copy(aPacked.begin(), aPacked.end(), expected.begin() + 0x3000);
    std::copy(bPacked.begin(), bPacked.end(), expected.begin() + 0x100);
    for (const BlockEntry& block : table.blocks)
        for (const PointerEntry& pointer : block.pointers)
            for (const std::int64_t at : PointerBytes(pointer))
                expected[static_cast<std::size_t>(at)] = built[static_cast<std::size_t>(at)];
    EXPECT_EQ(built, expected);
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < file.size(); ++i)
        changed += file[i] != built[i] ? 1 : 0;
    EXPECT_EQ(plan.changedBytes, changed);
}

TEST_F(Moves, ABlockReadThroughABankLayoutStaysInsideOneBank) {
    Table("[[free]]\noffset = 0x7FC0\nsize = 0x100\n", kLoromAndSplit, "");
    const BuildPlan plan = Make(Ascending(120), b);
    ASSERT_EQ(plan.problems, 0U) << plan.blocks[0].problem;
    EXPECT_EQ(plan.blocks[0].movedTo, 0x8000);
    EXPECT_EQ(plan.fills.size(), 0U) << "no fill given: the room left keeps its bytes";
}

TEST_F(Moves, BlocksThatCannotMoveAreProblemsThatSayWhy) {
    struct Case {
        const char* name;
        std::string free, aPointers;
        std::size_t wrongByte; // 0: the pointers are right
        std::string problem, pointerProblem;
    };
    const std::string misfit = "block \"a\": packed in 121 bytes even with the shortest packing, "
                               "80 bytes more than its room of 41 bytes; ";
    for (const Case& c : std::vector<Case>{
             {"no pointers", kTwoTies, "", 0, misfit + "it has no pointers, so it cannot move to free space",
              ""},
             {"no free space", "", kLoromAndSplit, 0,
              misfit + "the table has no free space left to move it to", ""},
             {"too little free space", "[[free]]\noffset = 0x3000\nsize = 0x78\n", kLoromAndSplit, 0,
              misfit + "no free space holds 121 bytes inside one bank (the largest free range has 120 bytes)",
              ""},
             {"a pointer wrong today", kTwoTies, kLoromAndSplit, 0x30,
              misfit + "it does not move while its pointers do not hold its address",
              "block \"a\": pointer at $000020, $000030, $000040 (le24) holds $00FF00, not "
              "the "
              "block's address $000100 (offset $000100)"},
             {"a base that puts the address below 0", kTwoTies,
              "{ at = 0x50, format = \"le24\", base = -512 }", 0,
              misfit + "it does not move while its pointers do not hold its address",
              "block \"a\": pointer at $000050 (le24) holds $FFFF00, not the block's address -$000100 "
              "(offset "
              "$000100)"},
             {"an address too large for its pointer", "[[free]]\noffset = 0x8000\nsize = 0x100\n",
              "{ at = 0x50, format = \"be16\", map = \"lorom\" }", 0,
              misfit + "its pointers cannot hold the address of any free space it fits",
              "block \"a\": pointer at $000050 (be16, lorom) cannot hold the address "
              "$018000 of "
              "$008000, where the block would move"},
         }) {
        SCOPED_TRACE(c.name);
        Table(c.free, c.aPointers, "");
        if (c.wrongByte != 0) file[c.wrongByte] = 0xFF;
        const BuildPlan plan = Make(Ascending(120), b);
        EXPECT_EQ(plan.problems, 1U);
        EXPECT_EQ(plan.moved, 0U);
        EXPECT_EQ(WithoutPlace(plan.blocks[0].problem), c.problem);
        std::vector<std::string> pointerProblems;
        for (const std::string& problem : plan.blocks[0].pointerProblems)
            pointerProblems.push_back(WithoutPlace(problem));
        EXPECT_EQ(pointerProblems, c.pointerProblem.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.pointerProblem});
    }
}

TEST(MovesOfLargeBlocks, ABlockPackedLongerThanTheReadWindowDoesNotMove) {
    ByteArray file(0x10000, 0xEE);
    const ByteArray packed = PackBlock(BlockKind::Data, Repeat('A', 20000), false);
    std::copy(packed.begin(), packed.end(), file.begin() + 0x100);
    file[0x10] = 0x00;
    file[0x11] = 0x01;
    const ProjectTable table =
        Load("file = \"G\"\n[[free]]\noffset = 0x8000\nsize = 0x8000\n[[block]]\nname = \"a\"\noffset = "
             "0x100\nsize = 20000\npointers = [ { at = 0x10, format = \"le16\" } ]\n");
    MemoryBytes bytes(file);
    const std::vector<MeasuredBlock> measured = MeasureBlocks(table, bytes);
    BuildPlan plan = PlanBuild(table, bytes, measured, {Ascending(20000)}, {});
    PlanMoves(table, bytes, measured, plan, false);
    EXPECT_EQ(plan.moved, 0U);
    EXPECT_TRUE(plan.blocks[0].problem.ends_with("; it cannot move either: a block lies within the 16383 "
                                                 "bytes from its offset, as the window reads it"))
        << plan.blocks[0].problem;
}

TEST_F(Moves, ACheckNamesEveryWrongPointerOfBlocksThatStay) {
    Table(kTwoTies, kLoromAndSplit, kBe16Lorom);
    file[0x11] ^= 1;
    file[0x51] ^= 1;
    const BuildPlan plan = Make(a, b, true);
    EXPECT_EQ(plan.problems, 2U);
    EXPECT_EQ(plan.blocks[0].pointerProblems,
              std::vector<std::string>{"game.toml:14:13: block \"a\": pointer at $000010 (le24, lorom) holds "
                                       "$008000, not the block's address $008100 (offset $000100)"});
    EXPECT_EQ(plan.blocks[1].pointerProblems.size(), 1U);
    EXPECT_EQ(Make(a, b, false).problems, 0U) << "a build that moves nothing does not look at them";
}

} // namespace
} // namespace velmor::project
