// Blocks that fit: compress --best, --into's refusal with the overshoot and
// what --best would give, --dry-run, and decompress reports for scripts
// (--format=json, several --offset values in one run).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CommandCases.h"
#include "SystemErrors.h"
#include "ToolProcess.h"

namespace velmor::testing {
namespace {

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class BestTool : public ::testing::Test {
protected:
    Bytes Compress(const Bytes& data, std::vector<std::string> flags) {
        WriteFile(input, data);
        flags.insert(flags.begin(), "compress");
        flags.insert(flags.end(), {input, "-"});
        const ToolRun run = RunTool(flags);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Bytes(run.out.begin(), run.out.end());
    }

    TempDir dir;
    const std::string input = dir.File("input.bin");
    const std::string file = dir.File("level.bin");
};

// --best writes the shortest packing, which unpacks like any other; without it
// the fixed rule's bytes stay as they were.
TEST_F(BestTool, BestPacksShorterAndUnpacksAlike) {
    struct Case {
        Bytes data;
        Bytes fixed;
        Bytes best;
    };
    const std::vector<Case> cases = {
        {Repeat('A', 129), Hex("81 41 00 41"), Hex("80 41")},
        {Repeat('A', 258), Hex("81 41 81 41 FF 41"), Hex("80 41 80 41")},
        {Hex("41 42"), Hex("01 41 42"), Hex("01 41 42")},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        EXPECT_EQ(Compress(c.data, {}), c.fixed);
        EXPECT_EQ(Compress(c.data, {"--best"}), c.best);
        WriteFile(file, c.best);
        const ToolRun back =
            RunTool({"decompress", "--size", std::to_string(c.data.size()), "--quiet", file, "-"});
        EXPECT_EQ(back.exitCode, 0) << back.err;
        EXPECT_EQ(back.out, Text(c.data));
    }
    // A map of empty cells (0) with one ledge: the 0 below the ledge costs 2
    // bits in place of 16 when the counter is held at 0 through the first
    // column, so the stream is a byte shorter.
    const Bytes map = Grid([](int r, int c) { return r == 5 && c >= 3 && c < 9 ? 7 : 0; });
    const Bytes fixed = Compress(map, {"--map"});
    const Bytes best = Compress(map, {"--map", "--best"});
    EXPECT_EQ(best.size() + 1, fixed.size());
    WriteFile(file, best);
    const ToolRun back = RunTool({"decompress", "--map", "--quiet", file, "-"});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, Text(map));
}

// A file with the shortest packing of 258 'A' (4 bytes) at $10 between other
// bytes: an edit whose fixed-rule block is longer, but fits with --best.
class TightSpace : public BestTool {
protected:
    TightSpace() {
        original = Concat({Repeat(0x11, 0x10), Hex("80 41 80 41"), Repeat(0x22, 20)});
        WriteFile(file, original);
    }

    ToolRun Into(const Bytes& data, const std::vector<std::string>& flags) {
        WriteFile(input, data);
        std::vector<std::string> args{"compress", input, "--into", file, "--offset", "0x10", "--size", "258"};
        args.insert(args.end(), flags.begin(), flags.end());
        return RunTool(args);
    }

    Bytes original;
    const std::string oldLine = "Old block at $000010 - $000013: 4 bytes\n";
};

TEST_F(TightSpace, RefusalTellsTheOvershootAndWhetherBestFits) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> flags;
        std::string newLine;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"fits with --best",
         Repeat('B', 258),
         {},
         "New block at $000010 - $000015: 6 bytes\n",
         "new block (6 bytes) is 2 bytes longer than the old one (4 bytes) at offset $000010; --best packs "
         "it in 4 "
         "bytes, which fits; use --force to write it over the bytes that follow"},
        {"too long even with --best",
         Concat({Repeat('B', 257), Hex("43")}),
         {},
         "New block at $000010 - $000016: 7 bytes\n",
         "new block (7 bytes) is 3 bytes longer than the old one (4 bytes) at offset $000010; --best packs "
         "it in 6 "
         "bytes, still 2 bytes too long; use --force to write it over the bytes that follow"},
        {"packed with --best",
         Concat({Repeat('B', 257), Hex("43")}),
         {"--best"},
         "New block at $000010 - $000015: 6 bytes\n",
         "new block (6 bytes, packed with --best) is 2 bytes longer than the old one (4 bytes) at offset "
         "$000010; "
         "use --force to write it over the bytes that follow"},
        {"a dry run refuses alike",
         Concat({Repeat('B', 129), Repeat('C', 129), Hex("44")}),
         {"--best", "--dry-run"},
         "New block at $000010 - $000015: 6 bytes\n",
         "new block (6 bytes, packed with --best) is 2 bytes longer than the old one (4 bytes) at offset "
         "$000010; "
         "use --force to write it over the bytes that follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Into(c.data, c.flags);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, ToolText(oldLine + c.newLine));
        EXPECT_EQ(run.err, ToolErrorLine(c.refusal));
        EXPECT_EQ(ReadFile(file), original);
    }
}

TEST_F(TightSpace, BestMakesTheEditFitAndChangesOnlyItsBytes) {
    const ToolRun run = Into(Repeat('B', 258), {"--best"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ToolText(oldLine + "New block at $000010 - $000013: 4 bytes\nChanged 2 bytes\n"));
    EXPECT_EQ(ReadFile(file), Concat({Repeat(0x11, 0x10), Hex("80 42 80 42"), Repeat(0x22, 20)}));
}

// A dry run tells what the write would do and changes no byte, also with
// --force over a longer block; without --into it is a usage mistake.
TEST_F(TightSpace, DryRunTellsAndWritesNothing) {
    const ToolRun fits = Into(Repeat('B', 258), {"--best", "--dry-run"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    EXPECT_EQ(fits.out, ToolText(oldLine + "New block at $000010 - $000013: 4 bytes\n"
                                           "Would change 2 bytes; dry run, nothing written\n"));

    const ToolRun forced = Into(Repeat('B', 258), {"--dry-run", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, ToolText(oldLine + "New block at $000010 - $000015: 6 bytes\n"
                                             "Would change 6 bytes; dry run, nothing written\n"));
    EXPECT_EQ(ReadFile(file), original);

    const ToolRun usage = RunTool({"compress", "--dry-run", input, dir.File("out.bin")});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(ReadFile(file), original);
}

// Any bytes unpack to something: at an offset where no block was put, the
// tool measures whatever lies there and shows its range.
TEST_F(TightSpace, WrongOffsetShowsInTheMeasuredRange) {
    WriteFile(input, Repeat('B', 5));
    const ToolRun run =
        RunTool({"compress", input, "--into", file, "--offset", "0", "--size", "5", "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The header 11 starts a literal of 18 bytes: 19 packed bytes for 5.
    EXPECT_EQ(run.out,
              ToolText("Old block at $000000 - $000012: 19 bytes\nNew block at $000000 - $000001: 2 bytes\n"
                       "Would change 2 bytes; dry run, nothing written\n"));
}

// ---------------------------------------------------------------- reports for scripts

// Two blocks in one file: 5 bytes 'A' packed at $2 (FB 41), and the literal
// 02 61 62 63 at $6.
class Scan : public BestTool {
protected:
    Scan() { WriteFile(file, Hex("00 00 FB 41 00 00 02 61 62 63 FF")); }

    // What the tool says of an offset past the end of the 11-byte file.
    const std::string kOffset99 =
        "--offset 99: Range check error. Allowed range: 0 to 11, the size of the file.";
};

TEST_F(Scan, JsonReportsOneLinePerOffsetInOrder) {
    const ToolRun one = RunTool({"decompress", "--format=json", "--offset", "2", "--size", "5", file});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, ToolText("{\"offset\":2,\"packed_size\":2,\"end\":3,\"unpacked_size\":5}\n"));

    // A single offset that fails: its line, and the error line as for any failure.
    const ToolRun failed = RunTool({"decompress", "--format=json", "--offset", "99", "--size", "5", file});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, ToolText("{\"offset\":99,\"error\":\"" + kOffset99 + "\",\"code\":\"range\"}\n"));
    EXPECT_EQ(failed.err, ToolText("velmor-rle: " + kOffset99 + "\n"));

    const ToolRun scan =
        RunTool({"decompress", "--format", "json", "--size", "3", "--offset", "6", "--offset", "$2",
                 "--offset", "zz", "--offset", "99", "--offset", "9", file});
    EXPECT_EQ(scan.exitCode, 1);
    // The last line holds the overrun message and its English explanation.
    const std::string lastLine = "{\"offset\":9,\"error\":\"" + kOverrunText + " (";
    EXPECT_EQ(scan.out.substr(0, scan.out.rfind(lastLine)),
              ToolText("{\"offset\":6,\"packed_size\":4,\"end\":9,\"unpacked_size\":3}\n"
                       "{\"offset\":2,\"packed_size\":2,\"end\":3,\"unpacked_size\":3}\n"
                       "{\"offset\":null,\"error\":\"--offset: 'zz' is not a valid integer value.\","
                       "\"code\":\"not_a_number\"}\n"
                       "{\"offset\":99,\"error\":\"" +
                       kOffset99 + "\",\"code\":\"range\"}\n"));
    EXPECT_NE(scan.out.rfind(lastLine), std::string::npos);
    const std::string lastEnd = ToolText(")\",\"code\":\"overrun\"}\n");
    EXPECT_EQ(scan.out.substr(scan.out.size() - lastEnd.size()), lastEnd);
    EXPECT_EQ(scan.err, "");

    // Quotes in a message are escaped.
    const std::string missing = dir.File("none.bin");
    // A Windows path's backslashes are escaped too.
    std::string path;
    for (const char c : Utf8FromPath(std::filesystem::absolute(PathFromUtf8(missing)).lexically_normal())) {
        if (c == '\\') path += '\\';
        path += c;
    }
    const ToolRun none =
        RunTool({"decompress", "--format=json", "--size", "3", "--offset", "1", "--offset", "2", missing});
    const std::string error =
        "\"error\":\"Cannot open file \\\"" + path + "\\\". " + NoSuchFileText() + ".\",\"code\":\"file_open\"}\n";
    EXPECT_EQ(none.out, ToolText("{\"offset\":1," + error + "{\"offset\":2," + error));
}

TEST_F(Scan, TextScanReportsEachOffsetAndExitsByAllOfThem) {
    const ToolRun good = RunTool({"decompress", "--size", "3", "--offset", "6", "--offset", "2", file});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out,
              ToolText(ReportText(4, "000006", "000009") + "\n" + ReportText(2, "000002", "000003") + "\n"));

    const ToolRun bad = RunTool({"decompress", "--size", "3", "--offset", "99", "--offset", "6", file});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, ToolText(ReportText(4, "000006", "000009") + "\n"));
    EXPECT_EQ(bad.err, ToolText("velmor-rle: " + kOffset99 + "\n"));

    // A failure that does not name the offset by itself gets it in front.
    const ToolRun cut = RunTool({"decompress", "--size", "3", "--offset", "6", "--offset", "0x9", file});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err.rfind("velmor-rle: --offset 0x9: " + kOverrunText + " (", 0), 0U) << cut.err;

    // Standard input is read once and serves every offset.
    const ToolRun piped =
        RunTool({"decompress", "--format=json", "--size", "3", "--offset", "6", "--offset", "2", "-"}, file);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, ToolText("{\"offset\":6,\"packed_size\":4,\"end\":9,\"unpacked_size\":3}\n"
                                  "{\"offset\":2,\"packed_size\":2,\"end\":3,\"unpacked_size\":3}\n"));
}

TEST_F(Scan, UsageMistakes) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"decompress", "--size", "3", "--offset", "6", "--offset", "2", file, dir.File("out.bin")},
              "several --offset values only report: leave out OUTPUT"},
             {{"decompress", "--size", "3", "--format=xml", file},
              "--format: it takes text or json, not xml"}}) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(ToolText("velmor-rle: " + c.message + ".\nUsage: "), 0), 0U) << run.err;
    }
}

} // namespace
} // namespace velmor::testing
