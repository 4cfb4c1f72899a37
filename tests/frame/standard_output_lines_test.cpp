// The window's and the command line's output for the bit writer's overrun
// lines: the process's standard output, and the codes a writer gets when it
// cannot take them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "frame/StandardOutputLines.h"
#include "velmor/BitStream.h"
#include "velmor/Cp1251.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// Each case runs in a child process whose standard output is set up as the
// row says; the child exits with the error code it saw (0: no exception).
int WriteTwoBitsPastTheEnd() {
    ByteArray data;
    TBitWriter writer(data, StandardOutput());
    try {
        writer.WriteBits(2, 3);
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

void RedirectStdout(int fd) {
    std::fflush(stdout);
    if (fd < 0) {
        ::close(STDOUT_FILENO);
    } else {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

TEST(StandardOutputLines, ClosedStdoutGivesCode105) {
    EXPECT_EXIT(
        {
            RedirectStdout(-1);
            std::_Exit(WriteTwoBitsPastTheEnd());
        },
        ::testing::ExitedWithCode(105), "");
}

TEST(StandardOutputLines, ReadOnlyStdoutGivesCode105) {
    EXPECT_EXIT(
        {
            RedirectStdout(::open("/dev/null", O_RDONLY));
            std::_Exit(WriteTwoBitsPastTheEnd());
        },
        ::testing::ExitedWithCode(105), "");
}

TEST(StandardOutputLines, FailingWriteGivesTheSystemCode) {
    EXPECT_EXIT(
        {
            RedirectStdout(::open("/dev/full", O_WRONLY));
            std::_Exit(WriteTwoBitsPastTheEnd());
        },
        ::testing::ExitedWithCode(ENOSPC), "");
}

TEST(StandardOutputLines, OpenStdoutReceivesTheLines) {
    // A fixed name, as on Windows the child process runs this body again from
    // its start. The file is opened in the C runtime's default mode (text, on
    // Windows), as a shell's redirection gives it: each line still ends in
    // one CR LF.
    const std::string path =
        (std::filesystem::temp_directory_path() / "velmor_bitwriter_stdout_lines.txt").string();
    EXPECT_EXIT(
        {
            RedirectStdout(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
            std::_Exit(WriteTwoBitsPastTheEnd());
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    const std::string line = Utf8ToCp1251(kOverrunMessage) + "\r\n";
    EXPECT_EQ(written, line + line);
}

} // namespace
} // namespace velmor::frame
