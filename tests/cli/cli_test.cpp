// velmor-rle end to end, as a process: the choices that only the command line
// has (standard streams, replace or append, where the report goes, usage
// mistakes, exit codes) on top of the shared table of commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CommandCases.h"
#include "SystemErrors.h"
#include "ToolProcess.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string FullPath(const std::string& path) {
    return Utf8FromPath(fs::absolute(PathFromUtf8(path)).lexically_normal());
}

class Tool : public ::testing::Test {
protected:
    Tool() {
        // The 37-byte block at $1F0 that unpacks to 162 bytes.
        const CommandCase& block = FindCase("DataBlockAt1F0Dollar");
        WriteFile(blockFile, block.input);
        unpacked = block.output;
        report = block.report + kLineEnd;
    }

    TempDir dir;
    const std::string blockFile = dir.File("block.bin");
    const std::string outFile = dir.File("out.bin");
    Bytes unpacked;
    std::string report;
    const std::vector<std::string> unpackBlock{"decompress", "--offset", "$1F0", "--size", "162"};

    std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }
};

TEST_F(Tool, VersionAndHelpGoToStandardOutput) {
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find(kLineEnd)), "velmor-rle (VELMOR RLE CODEC) 1.0.0.1");
    EXPECT_NE(version.out.find(kLineEnd + "License MIT"), std::string::npos);

    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // One usage block, at the top, with every form of the command line.
    EXPECT_EQ(help.out.rfind("Usage: velmor-rle compress [--map] [--best] INPUT OUTPUT" + kLineEnd, 0), 0U)
        << help.out;
    EXPECT_EQ(help.out.find("Usage:", 1), std::string::npos) << help.out;
    for (const char* text :
         {"or:  velmor-rle decompress", "or:  velmor-rle help [COMMAND]", "--offset=-$10"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    // How to give "$" from the system's own shells: cmd.exe would pass single
    // quotes along with it.
#ifdef _WIN32
    const std::string dollarAdvice =
        "In cmd.exe \"$\" needs no quotes (--offset $1F0); in PowerShell quote it: '$1F0'." + kLineEnd;
#else
    const std::string dollarAdvice = "Quote \"$\" from the shell: '$1F0'." + kLineEnd;
#endif
    EXPECT_NE(help.out.find(dollarAdvice), std::string::npos) << help.out;
    // "help" gives the same text; "help COMMAND" and "COMMAND --help" the command's own.
    EXPECT_EQ(RunTool({"help"}).out, help.out);
    for (const char* command : {"compress", "decompress", "help"}) {
        SCOPED_TRACE(command);
        const ToolRun topic = RunTool({"help", command});
        EXPECT_EQ(topic.exitCode, 0);
        EXPECT_EQ(topic.out.rfind(std::string("Usage: velmor-rle ") + command, 0), 0U) << topic.out;
        EXPECT_EQ(topic.out.substr(topic.out.size() - kLineEnd.size()), kLineEnd);
        EXPECT_EQ(RunTool({command, "--help"}).out, topic.out);
    }
    EXPECT_NE(RunTool({"help", "compress"}).out.find("--into FILE"), std::string::npos);
}

TEST_F(Tool, UsageMistakesPrintTheUsageAndExitWith2) {
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"pack", blockFile, outFile},
        {"compress", blockFile},
        {"compress", blockFile, outFile, "--into", blockFile, "--offset", "0", "--size", "1"},
        {"compress", blockFile, outFile, "--offset", "0"},
        {"compress", blockFile, "--into", blockFile, "--size", "1"},
        {"compress", blockFile, "--into", blockFile, "--offset", "0"},
        {"compress", "--map", blockFile, "--into", "-", "--offset", "0"},
        {"decompress", blockFile, outFile},
        {"decompress", "--size", "1", blockFile, outFile, "extra"},
        {"decompress", "--size", "1", "--bogus", blockFile, outFile},
        {"decompress", "--size", "1", "--offset"},
        {"compress", "--append", blockFile, outFile},
    };
    for (const auto& args : mistakes) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("velmor-rle: ", 0), 0U) << run.err;
        EXPECT_NE(run.err.find(kLineEnd + "Usage: velmor-rle compress"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(outFile));
    }
}

TEST_F(Tool, MistakesInTheCommandWordAreNamed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "a command is required: compress, decompress, extract, check, build, find or help."},
        {{"frobnicate"},
         "unknown command 'frobnicate' (the commands are compress, decompress, extract, check, build, find and "
         "help)"},
        {{"frobnicate", "compress", blockFile, outFile},
         "unknown command 'frobnicate' (the commands are compress, decompress, extract, check, build, find and "
         "help)"},
        {{"help", "frobnicate"},
         "unknown command 'frobnicate' (the commands are compress, decompress, extract, check, build, find and "
         "help)"},
        {{"--bogus"}, "unknown option '--bogus'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find(kLineEnd)), "velmor-rle: " + message);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(outFile));
}

TEST_F(Tool, FileFailuresShowTheWindowsMessageAndExitWith1) {
    // A relative name is shown with its full path.
    const ToolRun missing = RunTool({"compress", "no-such-input.bin", outFile});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, ToolErrorLine("Cannot open file \"" + FullPath("no-such-input.bin") + "\". " +
                                         NoSuchFileText()));
    EXPECT_FALSE(fs::exists(outFile));

    const std::string noFolder = dir.File("no-folder") + "/out.bin";
    const ToolRun folder = RunTool({"compress", blockFile, noFolder});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err,
              ToolErrorLine("Cannot create file \"" + FullPath(noFolder) + "\". " + NoSuchFolderText()));

    // The input chosen as the output as well: its block is read before the
    // file is written.
    const Bytes before = ReadFile(blockFile);
    const ToolRun ownInput = RunTool(Args(unpackBlock, {blockFile, blockFile}));
    EXPECT_EQ(ownInput.exitCode, 0) << ownInput.err;
    EXPECT_EQ(ReadFile(blockFile), unpacked);
    WriteFile(blockFile, before);
    const ToolRun ownInputAppend = RunTool(Args(unpackBlock, {"--append", blockFile, blockFile}));
    EXPECT_EQ(ownInputAppend.exitCode, 0) << ownInputAppend.err;
    Bytes appended = before;
    appended.insert(appended.end(), unpacked.begin(), unpacked.end());
    EXPECT_EQ(ReadFile(blockFile), appended);
}

TEST_F(Tool, EntriesJoinedWithEqualsSignTakeEverySyntax) {
    const ToolRun joined = RunTool({"decompress", "--offset=$1F0", "--size=$A2", blockFile, outFile});
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(joined.out, report);
    EXPECT_EQ(ReadFile(outFile), unpacked);

    // A value beginning with "-" is the option's value, not an option: it
    // reaches the frame, which refuses a negative Offset.
    const std::pair<std::vector<std::string>, std::string> negatives[] = {
        {{"--offset=-$10"}, "-$10"}, {{"--offset=-16"}, "-16"}, {{"--offset", "-0x10"}, "-0x10"}};
    for (const auto& [offset, text] : negatives) {
        const ToolRun negative = RunTool(Args({"decompress", "--size", "1"}, Args(offset, {blockFile})));
        EXPECT_EQ(negative.exitCode, 1);
        EXPECT_EQ(negative.err, "velmor-rle: --offset " + text +
                                    ": Range check error. Allowed range: 0 to 549, the size of the file." +
                                    kLineEnd);
    }
}

TEST_F(Tool, DecompressReplacesAnExistingOutputOrAppendsWithAppend) {
    WriteFile(outFile, {'X', 'Y', 'Z'});
    ASSERT_EQ(RunTool(Args(unpackBlock, {blockFile, outFile})).exitCode, 0);
    EXPECT_EQ(ReadFile(outFile), unpacked);

    WriteFile(outFile, {'X', 'Y', 'Z'});
    ASSERT_EQ(RunTool(Args(unpackBlock, {"--append", blockFile, outFile})).exitCode, 0);
    ASSERT_EQ(RunTool(Args(unpackBlock, {"--append", blockFile, outFile})).exitCode, 0);
    EXPECT_EQ(ReadFile(outFile), Concat({{'X', 'Y', 'Z'}, unpacked, unpacked}));

    // Map grids are appended after the last byte as well.
    const CommandCase& map = FindCase("MapColumnNumberedBack");
    const std::string packedMap = dir.File("map.pak");
    WriteFile(packedMap, map.input);
    WriteFile(outFile, {'X'});
    ASSERT_EQ(RunTool({"decompress", "--map", "--append", packedMap, outFile}).exitCode, 0);
    EXPECT_EQ(ReadFile(outFile), Concat({{'X'}, map.output}));
}

TEST_F(Tool, ReportGoesToStandardErrorWhenTheBytesGoToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {Args(unpackBlock, {blockFile, "-"}), Text(unpacked), report},
        {Args(unpackBlock, {"--quiet", blockFile, "-"}), Text(unpacked), ""},
        {Args(unpackBlock, {"--quiet", blockFile, outFile}), "", ""},
        {Args(unpackBlock, {blockFile}), report, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Without OUTPUT nothing is written: the folder holds only what the test put there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(Tool, DashReadsStandardInputAndWritesStandardOutput) {
    const std::string stdinFile = dir.File("stdin.bin");
    WriteFile(stdinFile, {0x41, 0x42});
    const ToolRun pack = RunTool({"compress", "-", "-"}, stdinFile);
    EXPECT_EQ(pack.exitCode, 0);
    EXPECT_EQ(pack.out, Text({0x01, 0x41, 0x42}));
    EXPECT_EQ(pack.err, "");

    const ToolRun unpack = RunTool(Args(unpackBlock, {"-", "-"}), blockFile);
    EXPECT_EQ(unpack.exitCode, 0);
    EXPECT_EQ(unpack.out, Text(unpacked));
    EXPECT_EQ(unpack.err, report);

    const CommandCase& map = FindCase("MapRowNumbered");
    WriteFile(stdinFile, map.input);
    const ToolRun mapPack = RunTool({"compress", "--map", "-", outFile}, stdinFile);
    EXPECT_EQ(mapPack.exitCode, 0);
    EXPECT_EQ(ReadFile(outFile), map.output);

    const ToolRun empty = RunTool({"compress", "-", "-"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "");
}

TEST_F(Tool, FileNamesInAnyScriptWork) {
    const std::string input = dir.File("Уровень 1 (карта).bin");
    const std::string packed = dir.File("Уровень 1 (карта).pak");
    const std::string back = dir.File("Ölçek ½ 地图.bin");
    WriteFile(input, unpacked);
    const ToolRun pack = RunTool({"compress", input, packed});
    EXPECT_EQ(pack.exitCode, 0) << pack.err;
    const ToolRun unpack = RunTool({"decompress", "--size", "162", packed, back});
    EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(ReadFile(back), unpacked);

    const std::string missing = dir.File("нет такого.bin");
    const ToolRun failed = RunTool({"compress", missing, packed});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, ToolErrorLine("Cannot open file \"" + missing + "\". " + NoSuchFileText()));
}

TEST_F(Tool, ArgumentsStartingWithASlashAreFileNames) {
    // "/folder/out.bin" names a file on Windows as well (from the current
    // drive's root; wine reads it as a path of the build machine, which for
    // the test's current folder is the same file); only "-" and "--" start
    // options. The file goes into the current folder, whose path is the same
    // either way.
    const fs::path file =
        fs::current_path() / ("velmor-slashed-" + std::to_string(std::random_device()()) + ".pak");
    const std::u8string generic = file.relative_path().generic_u8string();
    const std::string slashed = "/" + std::string(generic.begin(), generic.end());
    const ToolRun run = RunTool({"compress", blockFile, slashed});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(file)) << slashed;
    fs::remove(file);
}

TEST_F(Tool, StandardStreamsWorkWithATemporaryFolderNamedInAnyScript) {
    const std::string temp = dir.File("Временные файлы");
    fs::create_directory(PathFromUtf8(temp));
    const Environment environment = {{"TMPDIR", temp}, {"TMP", temp}, {"TEMP", temp}};
    const ToolRun pack = RunTool({"compress", "-", "-"}, blockFile, environment);
    EXPECT_EQ(pack.exitCode, 0) << pack.err;
    const Bytes block = ReadFile(blockFile);
    WriteFile(outFile, Bytes(pack.out.begin(), pack.out.end()));
    const ToolRun unpack =
        RunTool({"decompress", "--size", std::to_string(block.size()), "-", "-"}, outFile, environment);
    EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(unpack.out, Text(block));
    char last[16];
    std::snprintf(last, sizeof last, "%06X", static_cast<unsigned>(pack.out.size() - 1));
    EXPECT_EQ(unpack.err, ReportText(static_cast<int>(pack.out.size()), "000000", last) + kLineEnd);
    // The tool's folders in it are gone again.
    EXPECT_TRUE(fs::is_empty(PathFromUtf8(temp)));
}

// A reader that stops early (velmor-rle ... | head -c 1) ends the tool quietly
// with the status that a POSIX shell shows for a program ended by SIGPIPE:
// the signal on POSIX systems, the same exit code on Windows. Each case
// prints more than a pipe holds.
TEST_F(Tool, AReaderThatStopsEarlyEndsTheToolQuietly) {
    std::mt19937 random(11);
    Bytes noise(3'000'000);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    WriteFile(dir.File("noise.bin"), noise);
    // Every offset of zeros is a one-byte literal packet; a scan of them prints
    // one report per offset.
    WriteFile(dir.File("zeros.bin"), Bytes(2000, 0));
    std::vector<std::string> scan{"decompress", "--size", "1"};
    for (int offset = 0; offset < 1000; ++offset)
        scan.push_back("--offset=" + std::to_string(offset));
    scan.push_back(dir.File("zeros.bin"));

    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"PackedBytes", {"compress", dir.File("noise.bin"), "-"}},
        {"ReportsOfAScan", scan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunToolIntoClosedPipe(c.args);
        EXPECT_EQ(run.out.size(), 1U);
        EXPECT_EQ(run.exitCode, 128 + 13);
        EXPECT_TRUE(run.err.empty()) << run.err.substr(0, 200);
    }
}

TEST_F(Tool, PipedRoundTripKeepsEveryByte) {
    // Bytes of every value, CR, LF, zero and end-of-file marks included, with runs.
    std::mt19937 random(7);
    Bytes data;
    for (int i = 0; i < 3000; ++i) {
        const auto value = static_cast<std::uint8_t>(random());
        data.insert(data.end(), i % 5 == 0 ? 1 + random() % 6 : 1, value);
    }
    const std::string plain = dir.File("plain.bin");
    const std::string packed = dir.File("packed.bin");
    WriteFile(plain, data);
    const ToolRun pack = RunTool({"compress", "-", "-"}, plain);
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    WriteFile(packed, Bytes(pack.out.begin(), pack.out.end()));

    const std::string size = std::to_string(data.size());
    const ToolRun unpack = RunTool({"decompress", "--size", size, "-", "-"}, packed);
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(unpack.out, Text(data));
}

TEST_F(Tool, FailedCommandLeavesAnExistingOutputUntouched) {
    const Bytes keep{'k', 'e', 'e', 'p', '\n'};
    const std::string mapBlock = dir.File("map.pak");
    WriteFile(mapBlock, FindCase("FailMapCutShort").input);
    const std::vector<std::vector<std::string>> failing = {
        {"decompress", "--offset", "$220", "--size", "300", blockFile},   // block cut short by the end
        {"decompress", "--offset", "$1F0", "--size", "65536", blockFile}, // Size too large
        {"decompress", "--offset", "1F0", "--size", "162", blockFile},    // bad number
        {"decompress", "--offset", "99999", "--size", "1", blockFile},    // Offset beyond the end
        {"decompress", "--map", mapBlock},                                // packed map cut short
        {"decompress", "--map", "--size", "100", mapBlock},               // map Size too small
        {"compress", "--map", blockFile},                                 // map file too short
        {"compress", dir.File("missing.bin")},                            // missing input
    };
    for (const auto& command : failing) {
        for (const bool append : {false, true}) {
            if (append && command[0] == "compress") continue;
            std::vector<std::string> args = command;
            if (append) args.insert(args.begin() + 1, "--append");
            args.push_back(outFile);
            SCOPED_TRACE(::testing::PrintToString(args));
            WriteFile(outFile, keep);
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(ReadFile(outFile), keep);
            EXPECT_EQ(run.out, "");
        }
    }
    // Nothing reaches standard output either.
    const ToolRun toStdout = RunTool({"decompress", "--offset", "$220", "--size", "300", blockFile, "-"});
    EXPECT_EQ(toStdout.exitCode, 1);
    EXPECT_EQ(toStdout.out, "");
}

} // namespace
} // namespace velmor::testing
