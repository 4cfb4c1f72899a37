// find end to end: every block of a file of many data and map blocks by its
// dump, the tables it prints pasted into a project that then checks and
// extracts the dumps' bytes, a block across the pieces the file is read in,
// the range options and the refusals.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "PackedBlockFile.h"
#include "TempDir.h"
#include "ToolProcess.h"

namespace velmor::testing {
namespace {

using Json = nlohmann::json;

// Binary mode keeps the bytes as given where a text stream would translate line ends. A file
// already there is cut to nothing first, so a test can rewrite a dump or project under the same
// name.
void WriteFile(const std::string& path, const ByteArray& bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty array, so a block file that was not written shows
// up as a mismatch against its expected bytes, not as an error here.
ByteArray ReadFile(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return ByteArray(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own directory and writes its own haystack before it searches, for the fixture
// only names the file.
class Find : public ::testing::Test {
protected:
    // Puts the command first and the haystack last around the caller's options. A search without a
    // match must also exit with 0 and print an empty array, which the range tests lean on. A wrong
    // exit code is recorded but does not stop the test; output that is not JSON makes parse throw,
    // which fails it.
    Json FindJson(std::vector<std::string> args) {
        args.insert(args.begin(), "find");
        args.push_back("--format=json");
        args.push_back(haystack);
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Json::parse(run.out);
    }

    // Stays declared ahead of haystack: members are initialized in that order, and haystack's path
    // comes from this directory.
    TempDir dir;
    const std::string haystack = dir.File("GAME.DAT");
};

TEST_F(Find, FindsEveryBlockByItsDumpAndListsReadyProjectTables) {
    const PackedBlockFile file = MakePackedBlockFile(616, 15);
    WriteFile(haystack, file.bytes);
    // Keys of the project itself have to come before the first table in TOML, so they open the
    // text and the tables that find prints are added behind them.
    std::string tables = "file = \"GAME.DAT\"\nfolder = \"found\"\n";
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        const PackedBlock& block = file.blocks[i];
        SCOPED_TRACE(block.offset);
        const std::string dump = dir.File("dump" + std::to_string(i) + ".bin");
        WriteFile(dump, block.unpacked);
        // The search has to name the right kind, since map blocks and data blocks are looked for
        // by different options.
        const Json list = FindJson({block.map ? "--map" : "--data", dump});
        // Exactly one match: a second place in the file that unpacked to this dump would fail here
        // too.
        ASSERT_EQ(list.size(), 1U);
        EXPECT_EQ(list[0]["offset"], block.offset);
        EXPECT_EQ(list[0]["packed_size"], block.packedSize);
        // The end is the last byte of the block, not the one after it: 45 packed bytes at $1F0 end
        // at $21C.
        EXPECT_EQ(list[0]["end"], block.offset + block.packedSize - 1);
        EXPECT_EQ(list[0]["size"], block.unpacked.size());

        // The same search again as TOML, whose output is used as it stands, so the project below
        // is built from nothing but what the tool printed.
        const ToolRun toml =
            RunTool({"find", block.map ? "--map" : "--data", dump, "--format=toml", haystack});
        ASSERT_EQ(toml.exitCode, 0) << toml.err;
        tables += "\n" + toml.out;
    }
    const std::string project = dir.File("found.toml");
    WriteFile(project, ByteArray(tables.begin(), tables.end()));
    // Extract goes first because it writes the block files that check then compares with the
    // packed blocks.
    const ToolRun extract = RunTool({"extract", project});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const ToolRun check = RunTool({"check", project});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        const PackedBlock& block = file.blocks[i];
        char name[64];
        // A table is named by its dump's file name without the extension, an underscore and the
        // offset in at least six upper case hex digits: dump 0 at 0x1F0 gives
        // found/dump0_0001F0.bin.
        std::snprintf(name, sizeof name, "found/dump%zu_%06llX.bin", i,
                      static_cast<unsigned long long>(block.offset));
        ByteArray expected = block.unpacked;
        if (block.map) {
            // Map words have their high byte first, so bit 15 is the top bit of each even byte: a
            // dumped 0x81 0x23 comes back as 0x01 0x23.
            for (std::size_t k = 0; k < expected.size(); k += 2)
                expected[k] &= 0x7F; // the packed form keeps no bit 15
        }
        EXPECT_EQ(ReadFile(dir.File(name)), expected) << name;
    }
}

TEST_F(Find, FindsLongerAndShorterDumpsAndKeepsToTheRange) {
    const PackedBlockFile file = MakePackedBlockFile(99, 4);
    WriteFile(haystack, file.bytes);
    // Searched with --data throughout this test, so this block has to be a data block, and its
    // unpacked form has to hold at least the 100 bytes cut from it below.
    const PackedBlock& block = file.blocks[1];
    const std::string dump = dir.File("dump.bin");
    ByteArray longer = block.unpacked;
    // Four bytes the block does not hold, as when a dump was taken past the end of the unpacked
    // data.
    longer.insert(longer.end(), {0x5A, 0xA5, 0x5A, 0xA5});
    WriteFile(dump, longer);
    const std::string size = std::to_string(block.unpacked.size());
    // With --min at the block's own size a match may stop before the four extra bytes. The list
    // may hold further matches, so only its first entry is checked.
    Json list = FindJson({"--data", dump, "--min", size});
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["offset"], block.offset);
    EXPECT_TRUE(FindJson({"--data", dump}).empty()); // all of the dump: more than the block holds

    // Now the dump ends before the block does. The size reported is then the 100 bytes matched,
    // not the size of the whole block.
    WriteFile(dump, ByteArray(block.unpacked.begin(), block.unpacked.begin() + 100));
    list = FindJson({"--data", dump, "--partial"});
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["offset"], block.offset);
    EXPECT_EQ(list[0]["size"], 100);
    const std::string offset = std::to_string(block.offset);
    const std::string next = std::to_string(block.offset + 1);
    // The range is half open and tells where a block may start, not where it must end: from offset
    // to offset + 1 still finds a block many bytes long. Starting one byte later, or ending at the
    // offset itself, leaves it out.
    EXPECT_EQ(FindJson({"--data", dump, "--from", offset, "--to", next}).size(), 1U);
    EXPECT_TRUE(FindJson({"--data", dump, "--from", next}).empty());
    EXPECT_TRUE(FindJson({"--data", dump, "--to", offset}).empty());

    // Without --format the answer is text, which tells how much of the dump matched.
    const ToolRun text = RunTool({"find", "--data", dump, haystack});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find(" 100 bytes of 100 match"), std::string::npos) << text.out;
}

// A table's name comes from the dump's file name, made one that a project
// takes: no dot (which would make "aux.level" Windows' device "aux" or
// "LEVEL~1.x" a short name), no space at its start, nothing that is not UTF-8.
TEST_F(Find, NamesTablesSoThatAProjectTakesThem) {
    const PackedBlockFile file = MakePackedBlockFile(3, 1);
    WriteFile(haystack, file.bytes);
    const PackedBlock& block = file.blocks[0];
    char offset[16];
    // The suffix every table name gets, such as _0001F0. It is built once because all the dumps
    // below hold the same block and differ in their names only.
    std::snprintf(offset, sizeof offset, "_%06llX", static_cast<unsigned long long>(block.offset));
    // Pairs of dump file name and the table name expected before the offset. Only the last
    // extension goes: LEVEL~1.x.bin loses .bin, and the dot still left becomes an underscore.
    // Letters outside ASCII stay, while the space inside the Cyrillic name is replaced.
    std::vector<std::pair<std::string, std::string>> names = {
        {" lead.bin", "_lead"}, {"LEVEL~1.x.bin", "LEVEL~1_x"}, {"Уровень 1.bin", "Уровень_1"}};
#ifndef _WIN32
    // Files that Windows cannot have: device names, and a name in Latin-1.
    names.insert(names.end(),
                 {{"aux.level.bin", "aux_level"}, {"com1.map.bin", "com1_map"}, {"lat\xE9.bin", "lat_"}});
#endif
    for (const auto& [dumpName, name] : names) {
        SCOPED_TRACE(dumpName);
        const std::string dump = dir.File(dumpName);
        WriteFile(dump, block.unpacked);
        const ToolRun toml =
            RunTool({"find", block.map ? "--map" : "--data", dump, "--format=toml", haystack});
        ASSERT_EQ(toml.exitCode, 0) << toml.err;
        EXPECT_NE(toml.out.find(ToolText("name = \"" + name + offset + "\"\n")), std::string::npos)
            << toml.out;
        // The printed name is put to use in a project as well: that extract exits with 0 shows the
        // loader takes it, which comparing the text alone would not.
        const std::string tables = "file = \"GAME.DAT\"\n\n" + toml.out;
        const std::string project = dir.File("found.toml");
        WriteFile(project, ByteArray(tables.begin(), tables.end()));
        const ToolRun extract = RunTool({"extract", "--force", project});
        EXPECT_EQ(extract.exitCode, 0) << extract.out << extract.err;
    }
}

// The file is read 16 MiB at a time: a block that starts just before the
// end of a piece is read whole.
TEST_F(Find, FindsABlockAcrossThePiecesOfALargeFile) {
    const PackedBlockFile blocks = MakePackedBlockFile(5, 2);
    const PackedBlock& block = blocks.blocks[0];
    // 16 MiB is 16777216 bytes, so the block starts at 16777213: its first three bytes end one
    // piece and the rest open the next.
    ByteArray file((16 << 20) - 3, 0x00);
    // Only the packed bytes of this one block are copied, so a single match is expected and its
    // offset is known from the padding.
    file.insert(file.end(), blocks.bytes.begin() + block.offset,
                blocks.bytes.begin() + block.offset + block.packedSize);
    // More bytes follow, so the block does not also end with the file, which would be another
    // case.
    file.insert(file.end(), 100, 0x00);
    WriteFile(haystack, file);
    const std::string dump = dir.File("dump.bin");
    WriteFile(dump, block.unpacked);
    const Json list = FindJson({"--data", dump});
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]["offset"], (16 << 20) - 3);
}

#ifndef _WIN32
// A disc image past 4 GiB, made sparse so that it costs nothing on the disk:
// --from and --to take offsets past 2 and 4 GiB, and the table printed for a
// block there extracts its bytes.
TEST_F(Find, LooksPastFourGiB) {
    // This is 4 GiB + 496. An offset cut to 32 bits would come out as 0x1F0, so the comparisons
    // below would show it.
    constexpr std::int64_t kFar = 0x1'0000'01F0LL;
    const PackedBlockFile blocks = MakePackedBlockFile(5, 2);
    const PackedBlock& block = blocks.blocks[0];
    // Creates the empty file, since the open below does not ask for one to be created.
    WriteFile(haystack, {});
    const int fd = ::open(haystack.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto size = static_cast<std::size_t>(block.packedSize);
    // Growing the file by ftruncate leaves a hole, and only the block's own bytes are written into
    // it. The 0x4000 bytes reach past the block so that the file goes on after it. A short write
    // counts as a failure.
    const bool made =
        ::ftruncate(fd, kFar + 0x4000) == 0 &&
        ::pwrite(fd, blocks.bytes.data() + block.offset, size, kFar) == static_cast<ssize_t>(size);
    ::close(fd);
    struct stat info {};
    // st_blocks counts units of 512 bytes. More than 64 MiB really taken means that the file
    // system filled the hole, and the test is then skipped, not failed.
    if (!made || ::stat(haystack.c_str(), &info) != 0 || info.st_blocks * 512 > (64 << 20))
        GTEST_SKIP() << "no sparse files here";
    const std::string dump = dir.File("far.bin");
    WriteFile(dump, block.unpacked);
    const char* kind = block.map ? "--map" : "--data";
    // The bounds come in both notations, hex after a dollar sign and plain decimal. 4294967793 is
    // kFar + 1, the smallest end that still lets the block in.
    const Json list = FindJson({kind, dump, "--from", "$100000000", "--to", "4294967793"});
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]["offset"], kFar);
    // The end is exclusive here too: a range that stops at the block's own offset finds nothing.
    EXPECT_TRUE(FindJson({kind, dump, "--from", "$100000000", "--to", "$1000001F0"}).empty());

    const ToolRun toml = RunTool({"find", kind, dump, "--from", "$1000001F0", "--format=toml", haystack});
    ASSERT_EQ(toml.exitCode, 0) << toml.err;
    // The offset is printed as a quoted string in hex, a form that the project below reads back.
    EXPECT_NE(toml.out.find("offset = \"$1000001F0\"\n"), std::string::npos) << toml.out;
    const std::string tables = "file = \"GAME.DAT\"\nfolder = \"found\"\n\n" + toml.out;
    WriteFile(dir.File("far.toml"), ByteArray(tables.begin(), tables.end()));
    const ToolRun extract = RunTool({"extract", dir.File("far.toml")});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    ByteArray expected = block.unpacked;
    if (block.map) {
        for (std::size_t k = 0; k < expected.size(); k += 2)
            expected[k] &= 0x7F;
    }
    // Six hex digits are the least a name holds, not the most: this offset takes nine.
    EXPECT_EQ(ReadFile(dir.File("found/far_1000001F0.bin")), expected);
}
#endif

// Two exit codes are told apart: 2 for a command line that does not hold together, and 1 for
// options that are well formed but whose values cannot be used.
TEST_F(Find, RefusesWhatItCannotLookFor) {
    WriteFile(haystack, ByteArray(100, 0));
    const std::string dump = dir.File("dump.bin");
    WriteFile(dump, ByteArray(10, 1));
    // No dump at all, then two dumps of different kinds, then a format that find does not have.
    EXPECT_EQ(RunTool({"find", haystack}).exitCode, 2);
    EXPECT_EQ(RunTool({"find", "--data", dump, "--map", dump, haystack}).exitCode, 2);
    EXPECT_EQ(RunTool({"find", "--data", dump, "--format=yaml", haystack}).exitCode, 2);
    // One byte more than the dump's ten, the nearest value to be refused. The whole of standard
    // error is compared, so nothing else may be printed there.
    const ToolRun tooMuch = RunTool({"find", "--data", dump, "--min", "11", haystack});
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_EQ(tooMuch.err, ToolErrorLine("--min 11: a match needs from 1 to 10 bytes of this dump, not 11"));
    EXPECT_EQ(RunTool({"find", "--data", dump, "--from", "-1", haystack}).exitCode, 1);
}

} // namespace
} // namespace velmor::testing
