#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SystemErrors.h"
#include "TempDir.h"
#include "frame/FileStream.h"
#include "velmor/ByteArray.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

using velmor::testing::FolderAsFileText;
using velmor::testing::InUseText;
using velmor::testing::NoSuchFileText;
using velmor::testing::NoSuchFolderText;
using velmor::testing::ReadFile;
using velmor::testing::ReadOnlyText;
using velmor::testing::TempDir;
using velmor::testing::WriteFile;

template <typename Error> std::string MessageOf(const std::string& path, FileMode mode) {
    try {
        TFileStream stream(path, mode);
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

TEST(FileStream, ReadsAndWritesExactly) {
    TempDir dir;
    const std::string path = dir.File("a.bin");
    {
        TFileStream out(path, FileMode::Create);
        const ByteArray bytes{1, 2, 3, 4, 5};
        out.WriteBuffer(bytes.data(), bytes.size());
        out.Commit();
    }
    TFileStream in(path, FileMode::Input);
    EXPECT_EQ(in.Size(), 5);
    in.SetPosition(2);
    EXPECT_EQ(in.Size(), 5);
    ByteArray got(3);
    in.ReadBuffer(got.data(), got.size());
    EXPECT_EQ(got, (ByteArray{3, 4, 5}));
    EXPECT_THROW(in.ReadBuffer(got.data(), 1), EReadError);
    in.SetPosition(-7); // stays at the first byte
    in.ReadBuffer(got.data(), 1);
    EXPECT_EQ(got[0], 1);
}

TEST(FileStream, CreateEmptiesOpenWriteAppendsAndRewriteChangesBytesInPlace) {
    TempDir dir;
    const std::string path = dir.File("a.bin");
    WriteFile(path, {9, 9, 9});
    {
        TFileStream out(path, FileMode::Create);
        out.Commit();
    }
    EXPECT_TRUE(ReadFile(path).empty());
    WriteFile(path, {9, 9, 9});
    {
        TFileStream out(path, FileMode::OpenWrite);
        out.SeekToEnd();
        const ByteArray bytes{7};
        out.WriteBuffer(bytes.data(), 1);
        out.Commit();
    }
    EXPECT_EQ(ReadFile(path), (ByteArray{9, 9, 9, 7}));
    WriteBytesInto(path, 1, {5});
    EXPECT_EQ(ReadFile(path), (ByteArray{9, 5, 9, 7}));
    WriteBytesInto(path, 3, {6, 6});
    EXPECT_EQ(ReadFile(path), (ByteArray{9, 5, 9, 6, 6}));
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
// Lets this process write no file beyond limit bytes, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
#endif

struct OutputCase {
    const char* name;
    FileMode mode;
    bool existing;
};

const OutputCase kOutputCases[] = {
    {"replace", FileMode::Create, true},
    {"create", FileMode::Create, false},
    {"append", FileMode::OpenWrite, true},
    {"rewrite", FileMode::Rewrite, true},
};

// Opens the case's stream over path and writes bytes the way the commands do.
void WriteLikeTheCommands(const OutputCase& c, const std::string& path, const ByteArray& bytes, bool commit) {
    TFileStream out(path, c.mode);
    if (c.mode == FileMode::OpenWrite) out.SeekToEnd();
    if (c.mode == FileMode::Rewrite) out.SetPosition(2);
    out.WriteBuffer(bytes.data(), bytes.size());
    if (commit) out.Commit();
}

TEST(FileStream, AnOutputLeftWithoutCommitOrCutShortByAFullDiskLeavesTheFileAsItWas) {
    const ByteArray old{1, 2, 3, 4, 5, 6};
    const ByteArray big(100'000, 0x77);
    for (const OutputCase& c : kOutputCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("out.bin");
        if (c.existing) WriteFile(path, old);
        const auto before = Names(dir);

        // Not committed: the command failed after writing.
        WriteLikeTheCommands(c, path, {8, 8}, false);
        EXPECT_EQ(Names(dir), before);
        if (c.existing) {
            EXPECT_EQ(ReadFile(path), old);
        }

#ifndef _WIN32
        // The disk fills after 4,096 bytes.
        try {
            FileSizeLimit limit(4096);
            WriteLikeTheCommands(c, path, big, true);
            ADD_FAILURE() << "the write went through";
        } catch (const EWriteError& error) {
            EXPECT_STREQ(error.what(), "Stream write error");
        }
        EXPECT_EQ(Names(dir), before);
        if (c.existing) {
            EXPECT_EQ(ReadFile(path), old);
        }
#endif
    }
}

// Symbolic links, hard links and permission bits as POSIX systems have them.
#ifndef _WIN32
TEST(FileStream, ACommitReplacesTheLinkedFileKeepsItsPermissionsAndLeavesHardLinksTheOldBytes) {
    TempDir dir;
    const std::string real = dir.File("real.bin");
    const std::string link = dir.File("link.bin");
    const std::string hard = dir.File("hard.bin");
    WriteFile(real, {1, 1});
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(real, link);
    std::filesystem::create_hard_link(real, hard);

    for (const FileMode mode : {FileMode::Create, FileMode::Rewrite}) {
        TFileStream out(link, mode);
        const ByteArray bytes{2, 2, 2};
        out.WriteBuffer(bytes.data(), bytes.size());
        out.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(link), (ByteArray{2, 2, 2}));
    EXPECT_EQ(ReadFile(hard), (ByteArray{1, 1}));
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"hard.bin", "link.bin", "real.bin"}));
}
#endif

TEST(FileStream, AnOutputStaysClosedToOthersUntilTheStreamCloses) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    WriteFile(path, {1});
    const std::string inUse = "Cannot create file \"" + path + "\". " + InUseText();
    auto secondWriter = [&] {
        try {
            TFileStream second(path, FileMode::Create);
        } catch (const EFCreateError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    for (const FileMode mode : {FileMode::Create, FileMode::Rewrite, FileMode::OpenWrite}) {
        TFileStream out(path, mode);
        EXPECT_EQ(secondWriter(), inUse);
        out.Commit(); // the new file takes the old one's place, locked as well
        EXPECT_EQ(secondWriter(), inUse);
    }
    EXPECT_EQ(secondWriter(), "no error");
}

TEST(FileStream, FailuresNameTheFullPathAndTheReason) {
    TempDir dir;
    const std::string full = dir.File("gone.bin");
    const std::string noFolder = dir.File("no") + "/such/folder.bin";
    const std::string readOnly = dir.File("ro.bin");
    WriteFile(readOnly, {1, 2});
    std::filesystem::permissions(velmor::testing::PathFromUtf8(readOnly), std::filesystem::perms::owner_read);

    EXPECT_EQ(MessageOf<EFOpenError>(full, FileMode::Input),
              "Cannot open file \"" + full + "\". " + NoSuchFileText());
    EXPECT_EQ(MessageOf<EFOpenError>(full, FileMode::OpenWrite),
              "Cannot open file \"" + full + "\". " + NoSuchFileText());
    EXPECT_EQ(MessageOf<EFCreateError>(noFolder, FileMode::Create),
              "Cannot create file \"" + FullPath(noFolder) + "\". " + NoSuchFolderText());
    EXPECT_EQ(MessageOf<EFOpenError>(dir.Name(), FileMode::Input),
              "Cannot open file \"" + dir.Name() + "\". " + FolderAsFileText());
    // A read-only file is refused for writing, also to the superuser (and to
    // wine run by the superuser), and keeps its content.
    EXPECT_EQ(MessageOf<EFCreateError>(readOnly, FileMode::Create),
              "Cannot create file \"" + readOnly + "\". " + ReadOnlyText());
    EXPECT_EQ(MessageOf<EFOpenError>(readOnly, FileMode::OpenWrite),
              "Cannot open file \"" + readOnly + "\". " + ReadOnlyText());
    EXPECT_EQ(ReadFile(readOnly), (ByteArray{1, 2}));
}

TEST(FileStream, NamesInAnyScriptAreFoundAndShown) {
    TempDir dir;
    const std::string path = dir.File("Карта уровня 1.bin");
    {
        TFileStream out(path, FileMode::Create);
        const ByteArray bytes{1, 2, 3};
        out.WriteBuffer(bytes.data(), bytes.size());
        out.Commit();
    }
    EXPECT_EQ(ReadFile(path), (ByteArray{1, 2, 3}));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(FullPath(path), path);
    const std::string missing = dir.File("нет.bin");
    EXPECT_EQ(MessageOf<EFOpenError>(missing, FileMode::Input),
              "Cannot open file \"" + missing + "\". " + NoSuchFileText());
}

TEST(FileStream, RelativeNamesAreShownAsFullPaths) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const std::string message = MessageOf<EFOpenError>("./sub/../x.bin", FileMode::Input);
    std::filesystem::current_path(previous);
    EXPECT_EQ(message, "Cannot open file \"" + dir.File("x.bin") + "\". " + NoSuchFileText());
}

TEST(FileStream, AnOpenInputMayBeReadButNotWritten) {
    TempDir dir;
    const std::string path = dir.File("in.bin");
    WriteFile(path, {1, 2, 3});
    TFileStream input(path, FileMode::Input);
    EXPECT_NO_THROW(TFileStream second(path, FileMode::Input));
    EXPECT_EQ(MessageOf<EFOpenError>(path, FileMode::OpenWrite),
              "Cannot open file \"" + path + "\". " + InUseText());
    EXPECT_EQ(MessageOf<EFCreateError>(path, FileMode::Create),
              "Cannot create file \"" + path + "\". " + InUseText());
    EXPECT_EQ(ReadFile(path), (ByteArray{1, 2, 3})); // not emptied by the refused create
}

TEST(FileStream, AnOpenOutputIsNeitherReadNorWritten) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    TFileStream output(path, FileMode::Create);
    EXPECT_THROW(TFileStream(path, FileMode::Input), EFOpenError);
    EXPECT_THROW(TFileStream(path, FileMode::OpenWrite), EFOpenError);
}

TEST(FileStream, AFullDiskIsAWriteError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TFileStream out("/dev/full", FileMode::Create);
    const ByteArray bytes(10, 1);
    try {
        out.WriteBuffer(bytes.data(), bytes.size());
        FAIL() << "write to a full disk succeeded";
    } catch (const EWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
}

#ifndef _WIN32
// A FIFO with a writer that puts bytes into it and closes it.
class FeededFifo {
public:
    FeededFifo(const std::string& path, ByteArray bytes) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([path, bytes = std::move(bytes)] {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        });
    }
    ~FeededFifo() { writer_.join(); }
    FeededFifo(const FeededFifo&) = delete;
    FeededFifo& operator=(const FeededFifo&) = delete;

private:
    std::thread writer_;
};

TEST(FileStream, AnInputThatIsNotAFileIsReadToItsEndAndSkippedForward) {
    TempDir dir;
    ByteArray bytes(200'000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);

    {
        FeededFifo fifo(dir.File("whole"), bytes);
        TFileStream in(dir.File("whole"), FileMode::Input);
        ASSERT_EQ(in.Size(), 200'000);
        ByteArray got(bytes.size());
        in.ReadBuffer(got.data(), got.size());
        EXPECT_EQ(got, bytes);
        EXPECT_THROW(in.ReadBuffer(got.data(), 1), EReadError);
    }
    {
        FeededFifo fifo(dir.File("window"), bytes);
        TFileStream in(dir.File("window"), FileMode::Input);
        in.SetPosition(150'000);
        ASSERT_EQ(in.Remaining(16'383), 16'383);
        ByteArray got(16'383);
        in.ReadBuffer(got.data(), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 150'000));
        EXPECT_THROW(in.SetPosition(0), EReadError); // no way back
        in.SetPosition(199'990);
        EXPECT_EQ(in.Remaining(16'383), 10);
        in.SetPosition(200'001);
        EXPECT_EQ(in.Remaining(16'383), -1);
    }
}
#endif

TEST(FileExists, IsTrueOnlyForFiles) {
    TempDir dir;
    WriteFile(dir.File("f"), {});
    EXPECT_TRUE(FileExists(dir.File("f")));
    EXPECT_FALSE(FileExists(dir.File("g")));
    EXPECT_FALSE(FileExists(dir.Name()));
}

} // namespace
} // namespace velmor::frame
