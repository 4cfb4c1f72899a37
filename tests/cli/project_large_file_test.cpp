// Projects over files of 4 GiB and more (disc images), made sparse so that
// they cost nothing on the disk: blocks past 2 and 4 GiB are read, extracted,
// checked and rebuilt, and each command reads only the blocks' windows. Where
// the file system has no sparse files, the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

constexpr std::int64_t kPast2GiB = 0x8000'0010LL;
constexpr std::int64_t kPast4GiB = 0x1'0000'01F0LL;
constexpr std::int64_t kLength = 0x1'0000'4000LL;

// The bytes of path from offset on, count of them.
Bytes ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
    Bytes bytes(count);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), count, offset);
    if (fd >= 0) ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

std::int64_t Length(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::int64_t{info.st_size} : -1;
}

// The bytes a file takes on the disk.
std::int64_t Allocated(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::int64_t{info.st_blocks} * 512 : -1;
}

class LargeProject : public ::testing::Test, public ProjectFixture {
protected:
    void SetUp() override {
        // The fixture's file, then title's packed bytes again past 2 and
        // past 4 GiB, holes between.
        const int fd = ::open(gameFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool made = ::ftruncate(fd, kLength) == 0 &&
                          ::pwrite(fd, titlePacked.data(), titlePacked.size(), kPast2GiB) ==
                              static_cast<ssize_t>(titlePacked.size()) &&
                          ::pwrite(fd, titlePacked.data(), titlePacked.size(), kPast4GiB) ==
                              static_cast<ssize_t>(titlePacked.size());
        ::close(fd);
        if (!made || Allocated(gameFile) > (64 << 20)) GTEST_SKIP() << "no sparse files here";
        WriteFile(projectFile, ReadText(projectFile) +
                                   "[[block]]\nname = \"mid\"\noffset = " + std::to_string(kPast2GiB) +
                                   "\nsize = 225\n\n[[block]]\nname = \"far\"\noffset = \"$1000001F0\"\n"
                                   "size = 225\n");
    }

    ToolRun Run(std::vector<std::string> args) {
        args.push_back(projectFile);
        return RunTool(args);
    }
};

TEST_F(LargeProject, BlocksPastFourGiBAreExtractedCheckedAndRebuilt) {
    const ToolRun extract = Run({"extract"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_NE(extract.out.find(
                  ToolText("mid    data  $080000010 - $08000003C     45 bytes  room    45  written\n"
                           "far    data  $1000001F0 - $10000021C     45 bytes  room    45  written\n")),
              std::string::npos)
        << extract.out;
    EXPECT_EQ(ReadFile(Block("far")), title);
    EXPECT_EQ(ReadFile(Block("mid")), title);

    Bytes edit = title;
    edit[70] = 'X';
    WriteFile(Block("far"), edit);
    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(
        check.out.find(ToolText("far    data  $1000001F0 - $10000021C     45 bytes  room    45  edited")),
        std::string::npos)
        << check.out;

    // The rebuilt file, a new one and the project's own: the edit in place
    // past 4 GiB, the rest as it was, the holes still holes.
    const std::string newFile = dir.File("NEW.DAT");
    const ToolRun output = Run({"build", "--output", newFile});
    ASSERT_EQ(output.exitCode, 0) << output.err;
    const ToolRun inPlace = Run({"build", "--in-place"});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    for (const std::string& file : {newFile, gameFile}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Length(file), kLength);
        EXPECT_LT(Allocated(file), 64 << 20);
        EXPECT_EQ(ReadAt(file, 0, original.size()), original);
        EXPECT_EQ(ReadAt(file, kPast2GiB - 16, titlePacked.size() + 32),
                  Concat({Repeat(0, 16), titlePacked, Repeat(0, 16)}));
        EXPECT_EQ(ReadAt(file, kLength - 16, 16), Repeat(0, 16));
        // What the tool unpacks from the far block's window is the edit.
        const std::string window = dir.File("window.bin");
        WriteFile(window, ReadAt(file, kPast4GiB, 16383));
        const ToolRun far = RunTool({"decompress", "--quiet", "--offset", "0", "--size", "225", window, "-"});
        EXPECT_EQ(Bytes(far.out.begin(), far.out.end()), edit);
    }
}

// render reads the window of the block it draws past 4 GiB, and of a file
// its view names only the stretch it takes (here a palette from a hole at
// 1 GiB), never the whole file.
TEST_F(LargeProject, RenderReadsOnlyWhatItDraws) {
    WriteFile(projectFile, ReadText(projectFile) +
                               "[block.view]\npalette = { file = \"GAME.DAT\", offset = " +
                               std::to_string(0x4000'0000) + ", size = 32 }\n");
    const std::string png = dir.File("far.png");
    // Under the sanitizers, no allocation may take 256 MiB (the whole file).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ToolRun render =
        RunTool({"render", projectFile, "far", "--png", png}, "",
                {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb=256"}});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(render.out, ToolText("far: 128 x 8 pixels written to " + png + "\n"));
    EXPECT_GT(Length(png), 0);
}

// The window and --offset count offsets in 31 bits: past 2 GiB of a larger
// file the refusal gives that range, not the file's size, which it cannot
// reach ($A0000000 is read as a negative number, as the window reads it).
TEST_F(LargeProject, AnOffsetPastTheWindowsReachIsRefusedWithTheRangeItTakes) {
    const std::string block = dir.File("block.bin");
    WriteFile(block, title);
    for (const std::string offset : {"$A0000000", "-1"}) {
        SCOPED_TRACE(offset);
        const std::string expected =
            "--offset " + offset +
            ": Range check error. Allowed range: 0 to 2147483647, the largest offset "
            "the window reads (find and project tables reach past it).";
        const ToolRun unpack = RunTool({"decompress", "--offset", offset, "--size", "225", gameFile});
        EXPECT_EQ(unpack.exitCode, 1);
        EXPECT_NE(unpack.err.find(expected), std::string::npos) << unpack.err;
        const ToolRun into = RunTool(
            {"compress", block, "--into", gameFile, "--offset", offset, "--size", "225", "--dry-run"});
        EXPECT_EQ(into.exitCode, 1);
        EXPECT_NE(into.err.find(expected), std::string::npos) << into.err;
    }
}

} // namespace
} // namespace velmor::testing
