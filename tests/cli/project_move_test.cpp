// build with moves, end to end: two blocks that grew past their rooms (a
// data block behind a split pointer table and a big-endian pointer, a map
// behind lorom pointers) move to free space. Every pointer of the rebuilt
// file, read back here with a reader of the test's own, leads to a block that
// unpacks to the edit; no other byte changes but the rooms left, filled; the
// patches applied by the tests' own applier give the same file; bad tables
// and moves the build cannot make are refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

// The text block unpacks to 200 bytes and has 16 bytes of room. The repeated letter the fixture
// packs takes 4 of them, so the block fits until an edit packs to more than 16 bytes and forces a
// move.
constexpr std::size_t kTextAt = 0x1000, kTextRoom = 16, kTextSize = 200;
constexpr std::size_t kLevelAt = 0x2000;
constexpr std::size_t kSplit[3] = {0x100, 0x180, 0x200};      // the text's split table, low byte first
constexpr std::size_t kTextBe32 = 0x300;                      // the text's be32 pointer, base $08000000
constexpr std::size_t kLevelSlow = 0x400, kLevelFast = 0x410; // the map's le24 lorom pointers

// The put helpers change only original, the image in memory; the constructor writes it to gameFile
// once. The tests then use original as the record of the old bytes, so a test that needs a
// different file copies it first.
class ProjectMove : public ::testing::Test, public ProjectFixture {
protected:
    ProjectMove() {
        // Every byte of the file tells where it stands, so that a stray
        // write shows.
        original.resize(0x20000);
        // i * 7 alone repeats every 256 bytes; adding the page number sets the pages apart. Offset
        // 0x000 holds 0 and offset 0x100 holds 1, so bytes copied from the same place in the next
        // page are noticed.
        for (std::size_t i = 0; i < original.size(); ++i)
            original[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        const Bytes text = Repeat('T', kTextSize); // packed in 4 bytes
        WriteFile(dir.File("in.bin"), text);
        Put(kTextAt, Pack({"compress", dir.File("in.bin"), "-"}));
        WriteFile(dir.File("in.bin"), grid);
        // Kept as a member because WriteTable derives the map's room from its size, so it must be
        // set before the first table is written.
        levelPacked = Pack({"compress", "--map", dir.File("in.bin"), "-"});
        Put(kLevelAt, levelPacked);
        fs::remove(PathFromUtf8(dir.File("in.bin")));
        // The pointers as the program holds them today.
        for (std::size_t k = 0; k < 3; ++k)
            original[kSplit[k]] = static_cast<std::uint8_t>(kTextAt >> (8 * k));
        // Stored as 08 00 10 00: the base plus the file offset $1000, high byte first.
        PutBe32(kTextBe32, 0x08000000 + kTextAt);
        // Offset $2000 lies in bank 0, so this pointer holds $00A000; the next holds the same
        // place with the base added, $80A000.
        PutLe24(kLevelSlow, Lorom(kLevelAt));
        PutLe24(kLevelFast, 0x800000 + Lorom(kLevelAt));
        // Must follow every change to original above, or the file on the disk and the bytes the
        // tests compare with would differ.
        WriteFile(gameFile, original);
        WriteTable("");

        editedText.resize(kTextSize);
        // 13 is odd, so the values repeat only after 256 steps and all 200 bytes differ. With no
        // runs to shorten, the edit outgrows the 16-byte room, yet it still has to fit the 0x100
        // bytes of free space at $18000.
        for (std::size_t i = 0; i < kTextSize; ++i)
            editedText[i] = static_cast<std::uint8_t>(i * 13 + 1);
        // Cells side by side differ by 131, so no row has a run of equal cells, and the packed map
        // outgrows its old room.
        editedGrid = testing::Grid([](int r, int c) { return (r * 977 + c * 131) % 0x7FFF; });
    }

    void WriteTable(const std::string& extra) {
        WriteFile(projectFile, "file = \"GAME.DAT\"\n"
                               "[[free]]\noffset = \"$10000\"\nsize = 0x1000\nfill = 0xFF\n"
                               "[[free]]\noffset = \"$18000\"\nsize = 0x100\n"
                               "[[block]]\nname = \"text\"\noffset = \"$1000\"\nsize = 200\nroom = 16\n"
                               "pointers = [ { at = [\"$100\", \"$180\", \"$200\"], format = \"le24\" },\n"
                               "             { at = \"$300\", format = \"be32\", base = \"$08000000\" } ]\n"
                               "[[block]]\nname = \"level\"\nkind = \"map\"\noffset = \"$2000\"\nroom = " +
                                   std::to_string(levelPacked.size() + 4) +
                                   "\npointers = [ { at = \"$400\", format = \"le24\", map = \"lorom\" },\n"
                                   "             { at = \"$410\", format = \"le24\", map = \"lorom\", base = "
                                   "\"$800000\" } ]\n" +
                                   extra);
    }

    void Put(std::size_t at, const Bytes& bytes) {
        // Overwrites in place and never grows original, so at plus the size of bytes must stay
        // within the 0x20000 bytes.
        std::copy(bytes.begin(), bytes.end(), original.begin() + at);
    }
    void PutLe24(std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 3; ++k)
            original[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    void PutBe32(std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 4; ++k)
            original[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    }

    // The test's own reading of the two bank layouts and the pointers.
    static std::uint32_t Lorom(std::size_t offset) {
        // Each bank shows 0x8000 bytes of the file in its upper half. Offset $10000 is the start
        // of the third such stretch, so it becomes bank 2, address $028000.
        return static_cast<std::uint32_t>(((offset / 0x8000) << 16) | 0x8000 | (offset % 0x8000));
    }
    static std::size_t FromLorom(std::uint32_t address) {
        // The mask drops the top bit of the bank, so $028000 and $828000 both lead back to offset
        // $10000.
        return ((address >> 16) & 0x7F) * 0x8000 + (address & 0x7FFF);
    }
    static std::uint32_t Le24(const Bytes& f, std::size_t at) {
        return f[at] | f[at + 1] << 8 | f[at + 2] << 16;
    }

    void Edit() {
        // Extract comes first because it makes the block folder and files; the two edits then
        // replace what it wrote. WriteTable keeps the block names, so one call serves every table
        // of a test.
        ASSERT_EQ(RunTool({"extract", projectFile}).exitCode, 0);
        WriteFile(Block("text"), editedText);
        WriteFile(Block("level"), editedGrid);
    }

    Bytes levelPacked, editedText, editedGrid;
};

TEST_F(ProjectMove, TwoGrownBlocksMoveAndEveryPointerLeadsToTheEdit) {
    Edit();
    const ToolRun check = RunTool({"check", projectFile});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("moved: $001000 -> $018000, 2 pointers"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("every block fits its room or moves to free space"), std::string::npos)
        << check.out;

    const std::string rebuilt = dir.File("NEW.DAT");
    // The dry run comes first so that the absence of the output file can be checked. Its JSON also
    // gives the new packed sizes, which mark below where each moved block ends.
    const ToolRun dry = RunTool({"build", "--dry-run", "--format=json", "--output", rebuilt, projectFile});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_FALSE(fs::exists(PathFromUtf8(rebuilt)));
    const nlohmann::json document = nlohmann::json::parse(dry.out);
    EXPECT_EQ(document["summary"]["moved"], 2);
    // The split table counts as one pointer though its three bytes lie apart; with the be32
    // pointer that makes 2.
    EXPECT_EQ(document["blocks"][0]["moved"],
              nlohmann::json({{"from", 0x1000}, {"to", 0x18000}, {"pointers", 2}}));
    EXPECT_EQ(document["blocks"][1]["moved"],
              nlohmann::json({{"from", 0x2000}, {"to", 0x10000}, {"pointers", 2}}));
    const std::size_t textPacked = document["blocks"][0]["new_packed_size"];
    const std::size_t levelNewPacked = document["blocks"][1]["new_packed_size"];

    const ToolRun run = RunTool({"build", "--output", rebuilt, projectFile});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("moved: $001000 -> $018000, 2 pointers"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("moved: $002000 -> $010000, 2 pointers"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 blocks edited (2 moved)"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(gameFile), original);
    const Bytes built = ReadFile(rebuilt);
    ASSERT_EQ(built.size(), original.size());

    // Every pointer, read back, leads to the edit.
    std::size_t split = 0;
    // For a block at $018000 the three places hold 00, 80 and 01, gathered here from the low byte
    // up.
    for (std::size_t k = 0; k < 3; ++k)
        split |= std::size_t{built[kSplit[k]]} << (8 * k);
    std::size_t be32 = 0;
    for (std::size_t k = 0; k < 4; ++k)
        be32 = be32 << 8 | built[kTextBe32 + k];
    const std::size_t textAt = split;
    // Both pointers of the text must agree: for $018000 the be32 one holds $08018000.
    EXPECT_EQ(be32 - 0x08000000, textAt);
    EXPECT_EQ(Unpack(rebuilt, textAt, kTextSize, false), editedText);
    const std::uint32_t slow = Le24(built, kLevelSlow);
    const std::uint32_t fast = Le24(built, kLevelFast);
    // The base must survive the rewrite: $028000 in one pointer and $828000 in the other name the
    // same byte.
    EXPECT_EQ(fast, slow + 0x800000);
    const std::size_t levelAt = FromLorom(slow);
    EXPECT_EQ(Unpack(rebuilt, levelAt, 2240, true), editedGrid);

    // No other byte changed but the rooms left, filled with 0xFF.
    const std::size_t textEnd = textAt + textPacked;
    const std::size_t levelEnd = levelAt + levelNewPacked;
    const std::size_t levelRoom = levelPacked.size() + 4;
    // The 13 bytes that pointers take: 3 of the split table, 4 of the be32 pointer and 3 for each
    // lorom pointer. Their values were checked above, so the loop below only exempts them.
    std::set<std::size_t> pointerBytes = {kSplit[0], kSplit[1], kSplit[2]};
    for (std::size_t k = 0; k < 4; ++k)
        pointerBytes.insert(kTextBe32 + k);
    for (std::size_t k = 0; k < 3; ++k) {
        pointerBytes.insert(kLevelSlow + k);
        pointerBytes.insert(kLevelFast + k);
    }
    // Each byte falls in one of three groups: a room left behind, a byte already checked through
    // the pointers and the unpacked blocks, or one that must be as before. The asserts stop at the
    // first difference, so one shifted stretch does not report thousands.
    for (std::size_t i = 0; i < built.size(); ++i) {
        const bool leftRoom =
            (i >= kTextAt && i < kTextAt + kTextRoom) || (i >= kLevelAt && i < kLevelAt + levelRoom);
        if (leftRoom) {
            // The whole room is filled, not just the packed bytes: for the text all 16, though
            // only 4 were in use.
            ASSERT_EQ(built[i], 0xFF) << "room left, at " << i;
        } else if (!pointerBytes.contains(i) && !(i >= textAt && i < textEnd) &&
                   !(i >= levelAt && i < levelEnd)) {
            // This also covers the free space behind each moved block: what the block does not use
            // keeps its old bytes and is not filled.
            ASSERT_EQ(built[i], original[i]) << "at " << i;
        }
    }

    for (const std::string name : {"game.bps", "game.ips"}) {
        SCOPED_TRACE(name);
        const std::string patch = dir.File(name);
        const ToolRun made = RunTool({"build", "--patch", patch, projectFile});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The patch is applied to the unedited project file, which the builds above left alone,
        // and must give the very bytes that --output wrote.
        EXPECT_EQ(Apply(patch, gameFile), built);
    }
    EXPECT_EQ(ReadFile(gameFile), original);
}

TEST_F(ProjectMove, BadTablesAndMovesTheBuildCannotMakeAreRefusedWithNothingWritten) {
    Edit();
    const std::string rebuilt = dir.File("NEW.DAT");
    const std::string patch = dir.File("game.bps");
    struct Case {
        const char* name;
        std::string extra;     // tables added to the project
        std::size_t wrongByte; // 0, or a byte of a pointer spoilt in the file
        std::vector<std::string> args;
        std::vector<std::string> problems;
    };
    // The project file is left out here and in each case's args; the loop appends it last.
    const std::vector<std::string> output = {"build", "--output", rebuilt};
    for (const Case& c : std::vector<Case>{
             {"free ranges that overlap",
              "[[free]]\noffset = \"$18080\"\nsize = 0x10\n",
              0,
              output,
              {":23:1: free $018080 - $01808F overlaps free $018000 - $0180FF (line 6)"}},
             {"pointers in free space",
              "[[free]]\noffset = \"$400\"\nsize = 0x20\n",
              0,
              output,
              {":21:14: block \"level\": pointer at $000400 lies in free $000400 - $00041F (line 23), where "
               "a block "
               "that moves may be written",
               ":22:14: block \"level\": pointer at $000410 lies in free $000400 - $00041F (line 23)",
               "2 problems in " + projectFile + "; nothing done"}},
             {"free space in a room",
              "[[free]]\noffset = \"$2010\"\nsize = 4\n",
              0,
              output,
              {":23:1: free $002010 - $002013 overlaps the room of block \"level\" (line 16, $002000 - "
               "$00211D)"}},
             {"a pointer that is wrong today",
              "",
              kSplit[1],
              output,
              {":14:14: block \"text\": pointer at $000100, $000180, $000200 (le24) holds $002000, not the "
               "block's "
               "address $001000 (offset $001000)",
               "it does not move while its pointers do not hold its address"}},
             {"a pointer that is wrong today, checked",
              "",
              kSplit[1],
              {"check"},
              {":14:14: block \"text\": pointer at $000100, $000180, $000200 (le24) holds $002000"}},
             {"a move in place",
              "",
              0,
              {"build", "--in-place"},
              {":9:1: block \"text\": it must move to free space ($018000), which --in-place does not do: "
               "the "
               "table would have to change with the file; build with --output or --patch",
               "2 blocks of " + projectFile + " cannot be built; nothing written"}},
         }) {
        SCOPED_TRACE(c.name);
        WriteTable(c.extra);
        Bytes file = original;
        // Turns the middle byte of the split table from 10 into 20, so the pointer reads $002000,
        // as the message says. That is the level block's offset, a plausible address and still the
        // wrong one.
        if (c.wrongByte != 0) file[c.wrongByte] ^= 0x30;
        WriteFile(gameFile, file);
        std::vector<std::string> args = c.args;
        args.push_back(projectFile);
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1);
        // Each text is looked for by itself, so a case can list several problems and their closing
        // count without fixing what stands between them.
        for (const std::string& problem : c.problems)
            EXPECT_NE(run.err.find(problem), std::string::npos) << problem << "\n" << run.err;
        EXPECT_FALSE(fs::exists(PathFromUtf8(rebuilt)));
        // Compared with file, not original: a spoilt pointer must stay spoilt, since a refused
        // build repairs nothing.
        EXPECT_EQ(ReadFile(gameFile), file);
    }
    // A block with no pointers that grows past its room still fails.
    WriteFile(gameFile, original);
    // The edited text file from Edit is still in place; only the table changes, so the missing
    // pointers decide the message.
    WriteFile(projectFile,
              "file = \"GAME.DAT\"\n[[block]]\nname = \"text\"\noffset = \"$1000\"\nsize = 200\nroom = 16\n");
    const ToolRun run = RunTool({"build", "--patch", patch, projectFile});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.err.find("more than its room of 16 bytes; it has no pointers, so it cannot move to free space"),
        std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(PathFromUtf8(patch)));
}

// An IPS patch reaches 16 MiB: a block that moves from past there leaves a
// filled room the patch cannot carry, and a pointer past there cannot be
// rewritten by it; the refusal names the block, in a dry run as in the build.
TEST_F(ProjectMove, AnIpsPatchThatCannotCarryAMoveNamesTheBlock) {
    // kFar is exactly 16 MiB, the first offset an IPS patch cannot address, so the block's whole
    // old room lies out of reach.
    constexpr std::size_t kFar = 0x100'0000, kFarPointer = 0x100'0100;
    Bytes file(kFar + 0x1000, 0);
    WriteFile(dir.File("in.bin"), Repeat('T', kTextSize));
    const Bytes text = Pack({"compress", dir.File("in.bin"), "-"});
    std::copy(text.begin(), text.end(), file.begin() + kFar);
    // Both places hold the block's address, 00 00 00 01 in le32, so whichever pointer a table
    // names is right today and the refusal comes from the patch format alone.
    for (const std::size_t at : {std::size_t{0x100}, kFarPointer})
        for (std::size_t k = 0; k < 4; ++k)
            file[at + k] = static_cast<std::uint8_t>(kFar >> (8 * k));
    WriteFile(gameFile, file);
    // No extract runs in this test, so the folder for the edited block file is made by hand.
    fs::create_directories(PathFromUtf8(dir.File("blocks")));
    WriteFile(Block("far"), editedText);
    const std::string patch = dir.File("far.ips");
    // With the pointer at $100, the pointer and the new place at $8000 are within reach and only
    // the filling of the old room is not. With the pointer at $1000100 both lie past the limit,
    // and the message expected is the pointer's.
    for (const auto& [pointer, problem] : std::vector<std::pair<std::string, std::string>>{
             {"$100",
              ":2:1: block \"far\" moves from $1000000, past 16 MiB, where its room is filled, which an "
              "IPS patch cannot (a .bps patch can); nothing written."},
             {"$1000100", ":2:1: block \"far\": its pointer at $1000100 lies past 16 MiB, which an IPS patch "
                          "cannot (a .bps patch can); nothing written."}}) {
        SCOPED_TRACE(pointer);
        WriteFile(projectFile, "file = \"GAME.DAT\"\n"
                               "[[block]]\nname = \"far\"\noffset = \"$1000000\"\nsize = 200\n"
                               "pointers = [ { at = \"" +
                                   pointer +
                                   "\", format = \"le32\" } ]\n"
                                   "[[free]]\noffset = \"$8000\"\nsize = 0x1000\nfill = 0xFF\n");
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> args{"build", "--patch", patch, projectFile};
            if (dryRun) args.insert(args.begin() + 1, "--dry-run");
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1);
            // The move is still reported in the normal output, so the refusal comes after the move
            // was planned.
            EXPECT_NE(run.out.find("moved: $1000000 -> $008000"), std::string::npos) << run.out;
            EXPECT_NE(run.err.find("write a BPS patch (.bps) instead; " + projectFile), std::string::npos)
                << run.err;
            // A dry run ends its message differently: the closing "; nothing written." is cut off
            // and "; dry run, nothing written." takes its place, while the reason before it must
            // be the same.
            const std::string shown = dryRun ? problem.substr(0, problem.rfind("; nothing written.")) +
                                                   "; dry run, nothing written."
                                             : problem;
            EXPECT_NE(run.err.find(projectFile + shown), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(PathFromUtf8(patch)));
        }
    }
}

} // namespace
} // namespace velmor::testing
