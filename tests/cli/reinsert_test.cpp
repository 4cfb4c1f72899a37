// compress --into: a block unpacked, edited and packed again goes back over
// its old block; every byte outside the new block's slot stays as it was, and
// a refusal leaves the file untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandCases.h"
#include "ToolProcess.h"

namespace velmor::testing {
namespace {

Bytes Distinct(std::size_t count, std::uint8_t start) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(start + 3 * i));
    return bytes;
}

// "1 byte", "2 bytes".
std::string BytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Hex6(std::size_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06zX", value);
    return text;
}

// A bigger file with the packed block of oldData at $100 between other bytes.
class Reinsert : public ::testing::Test {
protected:
    Reinsert() {
        WriteFile(edited, oldData);
        oldBlock = Pack(edited);
        original = Concat({Distinct(0x100, 1), oldBlock, Distinct(300, 2)});
        WriteFile(file, original);
    }

    Bytes Pack(const std::string& input, bool map = false) {
        const ToolRun run = RunTool(map ? std::vector<std::string>{"compress", "--map", input, "-"}
                                        : std::vector<std::string>{"compress", input, "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Bytes(run.out.begin(), run.out.end());
    }

    ToolRun Into(const Bytes& newData, std::vector<std::string> extra = {}) {
        WriteFile(edited, newData);
        std::vector<std::string> args{"compress", edited, "--into", file,
                                      "--offset", "$100", "--size", "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }

    // The bytes in which changed differs from original, those it adds included.
    std::size_t Changes(const Bytes& changed) const {
        std::size_t count = changed.size() - std::min(changed.size(), original.size());
        for (std::size_t i = 0; i < std::min(changed.size(), original.size()); ++i)
            count += changed[i] != original[i] ? 1 : 0;
        return count;
    }

    // original with block written at offset.
    Bytes Overwritten(const Bytes& block, std::size_t offset = 0x100) const {
        Bytes expected = original;
        if (expected.size() < offset + block.size()) expected.resize(offset + block.size());
        std::copy(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
        return expected;
    }

    TempDir dir;
    const std::string file = dir.File("level.bin");
    const std::string edited = dir.File("edited.bin");
    // 100 equal bytes, then 100 distinct ones: 103 packed bytes.
    const Bytes oldData = Concat({Repeat('A', 100), Distinct(100, 0)});
    Bytes oldBlock;
    Bytes original;
};

TEST_F(Reinsert, ShorterOrEqualBlockGoesOverTheOldOneAndNothingElseChanges) {
    ASSERT_EQ(oldBlock.size(), 103U);
    Bytes equalData = oldData;
    equalData[150] ^= 0x40; // one byte edited inside the literal
    const std::vector<Bytes> edits = {Repeat('B', 200), equalData};
    for (const Bytes& data : edits) {
        WriteFile(file, original);
        WriteFile(edited, data);
        const Bytes block = Pack(edited);
        ASSERT_LE(block.size(), oldBlock.size());
        const ToolRun run = Into(data);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, ToolText("Old block at $000100 - $000166: 103 bytes\nNew block at $000100 - $" +
                                    Hex6(0x100 + block.size() - 1) + ": " + std::to_string(block.size()) +
                                    " bytes\nChanged " + BytesText(Changes(Overwritten(block))) + "\n"));
        EXPECT_EQ(ReadFile(file), Overwritten(block));

        // The block unpacks from the file to the edited data.
        const ToolRun back =
            RunTool({"decompress", "--offset", "$100", "--size", "200", "--quiet", file, "-"});
        EXPECT_EQ(back.out, std::string(data.begin(), data.end()));
    }
}

TEST_F(Reinsert, LongerBlockIsRefusedUnlessForced) {
    const Bytes longer = Distinct(200, 5);
    const ToolRun refused = Into(longer);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.err,
        ToolText(
            "velmor-rle: new block (202 bytes) is 99 bytes longer than the old one (103 bytes) at offset "
            "$000100; --best packs it no shorter; use --force to write it over the bytes that follow.\n"));
    // The measured ranges come even with a refusal, so a wrong offset shows.
    EXPECT_EQ(
        refused.out,
        ToolText("Old block at $000100 - $000166: 103 bytes\nNew block at $000100 - $0001C9: 202 bytes\n"));
    EXPECT_EQ(ReadFile(file), original);

    const ToolRun forced = Into(longer, {"--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    WriteFile(edited, longer);
    const Bytes written = Overwritten(Pack(edited));
    EXPECT_EQ(
        forced.out,
        ToolText("Old block at $000100 - $000166: 103 bytes\nNew block at $000100 - $0001C9: 202 bytes\n"
                 "Changed " +
                 BytesText(Changes(written)) + "\n"));
    EXPECT_EQ(ReadFile(file), written);
}

TEST_F(Reinsert, NoValidOldBlockIsRefusedUnlessForced) {
    // Two bytes before the end of the file no block unpacks to 200 bytes.
    const std::size_t offset = original.size() - 2;
    const std::string hex = "$" + Hex6(offset);
    WriteFile(edited, Repeat('C', 200));
    const Bytes block = Pack(edited);
    ASSERT_EQ(block.size(), 4U);
    std::vector<std::string> args{"compress", edited, "--into", file, "--offset", hex, "--size", "200"};

    const ToolRun refused = RunTool(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, ToolText("velmor-rle: the bytes at offset " + hex + " of \"" + file +
                                    "\" do not unpack to 200 bytes (" + kOverrunText +
                                    "); use --force to write the new block there anyway.\n"));
    EXPECT_EQ(ReadFile(file), original);

    args.push_back("--force");
    const ToolRun forced = RunTool(args);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, ToolText("Old block at " + hex + ": none (" + kOverrunText + ")\nNew block at " +
                                   hex + " - $" + Hex6(offset + 3) + ": 4 bytes\nChanged " +
                                   BytesText(Changes(Overwritten(block, offset))) + "\n"));
    // The block runs past the old end: the file grows by two bytes.
    EXPECT_EQ(ReadFile(file), Overwritten(block, offset));
}

TEST_F(Reinsert, OffsetOutsideTheFileFailsEvenWithForce) {
    for (const char* offset : {"$294", "-1"}) { // the file holds 0x293 bytes
        SCOPED_TRACE(offset);
        const ToolRun run =
            RunTool({"compress", edited, "--into", file, "--offset", offset, "--size", "200", "--force"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, ToolText("velmor-rle: --offset " + std::string(offset) +
                                    ": Range check error. Allowed range: 0 to 659, the size of the file.\n"));
        EXPECT_EQ(ReadFile(file), original);
    }
}

TEST_F(Reinsert, EditedMapGoesBackAtItsOffsetWithTheWholeGridAsSize) {
    const CommandCase& map = FindCase("MapRowNumbered");
    const Bytes level = Concat({Distinct(0x40, 9), map.output, Distinct(50, 4)});
    WriteFile(file, level);
    original = level;

    // Cell (2, 0) repeats the cell above: 2 bits in place of 16, 2,169 bytes.
    Bytes grid = map.input;
    grid[160] = 0;
    grid[161] = 40;
    WriteFile(edited, grid);
    const ToolRun run = RunTool({"compress", "--map", edited, "--into", file, "--offset", "0x40"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Bytes block = Pack(edited, true);
    ASSERT_EQ(block.size(), 2169U);
    EXPECT_EQ(
        run.out,
        ToolText("Old block at $000040 - $0008B9: 2170 bytes\nNew block at $000040 - $0008B8: 2169 bytes\n"
                 "Changed " +
                 BytesText(Changes(Overwritten(block, 0x40))) + "\n"));
    EXPECT_EQ(ReadFile(file), Overwritten(block, 0x40));

    const ToolRun back = RunTool({"decompress", "--map", "--offset", "$40", "--quiet", file, "-"});
    EXPECT_EQ(back.out, std::string(grid.begin(), grid.end()));

    // Cell (0, 0) no longer starts the counter: every other cell becomes a literal.
    const Bytes before = ReadFile(file);
    grid[0] = 0;
    grid[1] = 5;
    WriteFile(edited, grid);
    const ToolRun longer = RunTool({"compress", "--map", edited, "--into", file, "--offset", "0x40"});
    EXPECT_EQ(longer.exitCode, 1);
    EXPECT_EQ(
        longer.err,
        ToolText(
            "velmor-rle: new block (2239 bytes) is 70 bytes longer than the old one (2169 bytes) at offset "
            "$000040; --best packs it no shorter; use --force to write it over the bytes that follow.\n"));
    EXPECT_EQ(ReadFile(file), before);
}

} // namespace
} // namespace velmor::testing
