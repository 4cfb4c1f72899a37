#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ByteBuilders.h"
#include "ScriptedFrontEnd.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "frame/CommandFrame.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#ifdef _WIN32
#include "frame/FileReplace_win.h"
#include "frame/WideText.h"
#endif
#include "velmor/ByteArray.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

using velmor::testing::Concat;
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

// A rebuilt file made of stretches copied from another and bytes written
// between them, as a project build makes it: the copies land at the
// output's position, long ones (past a piece of the copy) and empty ones too.
TEST(FileStream, CopiedStretchesAndWrittenBytesMakeTheOutput) {
    TempDir dir;
    ByteArray source(3'000'000);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    WriteFile(dir.File("source.bin"), source);
    const ByteArray edit = {0xE1, 0xE2, 0xE3};
    {
        TFileStream in(dir.File("source.bin"), FileMode::Input);
        TFileStream out(dir.File("out.bin"), FileMode::Create);
        out.CopyFrom(in, 0, 10);
        out.WriteBuffer(edit.data(), edit.size());
        out.CopyFrom(in, 13, 0);
        out.CopyFrom(in, 13, 2'500'000);
        out.WriteBuffer(edit.data(), edit.size());
        out.CopyFrom(in, 2'500'016, static_cast<std::int64_t>(source.size()) - 2'500'016);
        EXPECT_EQ(out.Size(), static_cast<std::int64_t>(source.size()));
        out.Commit();
    }
    ByteArray expected = source;
    std::copy(edit.begin(), edit.end(), expected.begin() + 10);
    std::copy(edit.begin(), edit.end(), expected.begin() + 2'500'013);
    EXPECT_EQ(ReadFile(dir.File("out.bin")), expected);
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
            EXPECT_EQ(error.what(), "Stream write error in file \"" + path + "\". File too large");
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
        // The first replace parts the hard link, and tells.
        EXPECT_EQ(out.OtherNames(), mode == FileMode::Create ? 1U : 0U);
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

#ifndef _WIN32
// Standard input (descriptor 0) of this process taken by a file for the
// length of a case, as a shell gives a program its descriptors.
class DescriptorZero {
public:
    DescriptorZero(const std::string& path, int flags, bool atStart) : saved_(::dup(0)) {
        const int fd = ::open(path.c_str(), flags);
        EXPECT_GE(fd, 0);
        if (!atStart) ::lseek(fd, 0, SEEK_END);
        ::dup2(fd, 0);
        ::close(fd);
    }
    ~DescriptorZero() {
        ::dup2(saved_, 0);
        ::close(saved_);
    }
    DescriptorZero(const DescriptorZero&) = delete;
    DescriptorZero& operator=(const DescriptorZero&) = delete;

private:
    int saved_;
};

TEST(FileStream, AnOutputNamedByADescriptorIsWrittenThroughItOrRefused) {
    TempDir dir;
    const std::string file = dir.File("shell.log");
    const std::string other = dir.File("other.bin");
    const std::string link = dir.File("to-stdin");
    std::filesystem::create_symlink("/dev/fd/0", link);
    const ByteArray old{'O', 'L', 'D'};
    const ByteArray added{'N', 'E', 'W'};
    const ByteArray appended = Concat({old, added});
    const std::string give = "; give - to write to standard output, or the file's own name";

    struct Case {
        const char* name;
        std::string path;
        FileMode mode;
        int flags;    // of descriptor 0 on the file
        bool atStart; // descriptor 0's position at the file's start, not its end
        bool commit;
        ByteArray result; // of the file
        std::string refused;
    };
    const int kOpenFd = ::open(other.c_str(), O_RDWR | O_CREAT, 0600); // a descriptor above 2
    ASSERT_GE(kOpenFd, 3);
    const std::string aboveTwo = "/proc/self/fd/" + std::to_string(kOpenFd);
    const std::vector<Case> cases = {
        {"/dev/stdin, appending", "/dev/stdin", FileMode::Create, O_WRONLY | O_APPEND, true, true, appended,
         ""},
        {"/dev/fd/0 at the end", "/dev/fd/0", FileMode::Create, O_WRONLY, false, true, appended, ""},
        {"/proc/self/fd/0", "/proc/self/fd/0", FileMode::Create, O_RDWR | O_APPEND, true, true, appended, ""},
        {"a link to /dev/fd/0", link, FileMode::Create, O_WRONLY | O_APPEND, true, true, appended, ""},
        {"appended to", "/dev/stdin", FileMode::OpenWrite, O_WRONLY | O_APPEND, true, true, appended, ""},
        {"not committed", "/dev/stdin", FileMode::Create, O_WRONLY | O_APPEND, true, false, old, ""},
        {"at the file's start", "/dev/fd/0", FileMode::Create, O_WRONLY, true, true, old,
         "It names the open descriptor 0, whose position lies inside its file, which it would write over" +
             give},
        {"read only", "/dev/stdin", FileMode::Create, O_RDONLY, true, true, old,
         "It names the open descriptor 0, which is not open for writing" + give},
        {"rewritten", "/dev/stdin", FileMode::Rewrite, O_RDWR, true, true, old,
         "It names the open descriptor 0, which is written only as standard output" + give},
        {"a descriptor above 2", aboveTwo, FileMode::Create, O_RDWR, true, true, old,
         "It names the open descriptor " + std::to_string(kOpenFd) +
             ", which is written only as standard output" + give},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, old);
        WriteFile(other, old);
        const auto before = Names(dir);
        {
            DescriptorZero zero(file, c.flags, c.atStart);
            try {
                TFileStream out(c.path, c.mode);
                if (c.mode == FileMode::OpenWrite) out.SeekToEnd();
                out.WriteBuffer(added.data(), added.size());
                if (c.commit) out.Commit();
                EXPECT_EQ(c.refused, "");
            } catch (const EFOpenError& error) {
                EXPECT_EQ(error.what(), "Cannot open file \"" + c.path + "\". " + c.refused);
            } catch (const EFCreateError& error) {
                EXPECT_EQ(error.what(), "Cannot create file \"" + c.path + "\". " + c.refused);
            }
        }
        EXPECT_EQ(ReadFile(file), c.result);
        EXPECT_EQ(ReadFile(other), old);
        EXPECT_EQ(Names(dir), before);
    }
    ::close(kOpenFd);
}

TEST(FileStream, ALinkThatCannotBeFollowedIsNeverReplacedItself) {
    TempDir dir;
    // A link to no file.
    const std::string dangling = dir.File("dangling");
    std::filesystem::create_symlink("gone.bin", dangling);
    EXPECT_EQ(MessageOf<EFCreateError>(dangling, FileMode::Create),
              "Cannot create file \"" + dangling + "\". It is a symbolic link to \"" + dir.File("gone.bin") +
                  "\", which does not exist");
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));

    // A chain of links, each into a folder below the one before, whose way
    // is longer than a path may be: the system follows it, but the file's
    // name cannot be written down, and the file is not written.
    const std::string name(200, 'd');
    std::vector<int> folders{::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY)};
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::symlinkat((name + "/n").c_str(), folders.back(), "n"), 0);
        ASSERT_EQ(::mkdirat(folders.back(), name.c_str(), 0700), 0);
        folders.push_back(::openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.back(), 0);
    }
    const int last = ::openat(folders.back(), "n", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(last, "old", 3), 3);
    ::close(last);
    // Taken down from the bottom: too deep for the temporary folder's removal.
    struct Deep {
        std::vector<int>& folders;
        std::string name;
        ~Deep() {
            ::unlinkat(folders.back(), "n", 0);
            for (std::size_t at = folders.size() - 1; at > 0; --at) {
                ::close(folders[at]);
                ::unlinkat(folders[at - 1], name.c_str(), AT_REMOVEDIR);
                ::unlinkat(folders[at - 1], "n", 0);
            }
            ::close(folders.front());
        }
    } deep{folders, name};
    const std::string start = dir.File("n");
    for (const FileMode mode : {FileMode::Create, FileMode::Rewrite}) {
        try {
            TFileStream out(start, mode);
            out.WriteBuffer(reinterpret_cast<const std::uint8_t*>("new"), 3);
            out.Commit();
            ADD_FAILURE() << "the link was written";
        } catch (const EStreamError& error) {
            EXPECT_NE(std::string(error.what()).find(std::strerror(ENAMETOOLONG)), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(std::filesystem::is_symlink(start));
        EXPECT_EQ(ReadFile(start), (ByteArray{'o', 'l', 'd'}));
    }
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
        EXPECT_EQ(error.what(), "Stream write error in file \"" + FullPath("/dev/full") + "\". " +
                                    velmor::testing::DiskFullText());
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

TEST(FileStream, AFileBeingWrittenThatAnotherProgramReplacesIsLeftToIt) {
    TempDir dir;
    const std::string path = dir.File("a.bin");
    const std::string other = dir.File("other.bin");
    WriteFile(path, {1, 2, 3});
    WriteFile(other, {7, 7});
    try {
        TFileStream out(path, FileMode::Rewrite);
        const ByteArray bytes{9};
        out.WriteBuffer(bytes.data(), bytes.size());
        // A program that honours no lock puts a new file in its place.
        std::filesystem::rename(velmor::testing::PathFromUtf8(other), velmor::testing::PathFromUtf8(path));
        out.Commit();
#ifdef _WIN32
        // Windows renames no file over one that is open without sharing.
        ADD_FAILURE() << "the commit went through";
    } catch (const std::filesystem::filesystem_error&) {
        EXPECT_EQ(ReadFile(path), (ByteArray{1, 2, 3}));
        return;
#else
        ADD_FAILURE() << "the commit went through";
#endif
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". " + kFileReplacedReason);
    }
    EXPECT_EQ(ReadFile(path), (ByteArray{7, 7}));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.bin"});
}

// Two writers of one file at once (two runs of --into on it): each adds one
// to its own counter in the file, again and again. A writer may be refused
// while the other holds the file, but every commit that succeeded stays.
TEST(FileStream, TwoWritersOfOneFileLoseNoUpdate) {
    TempDir dir;
    const std::string path = dir.File("shared.bin");
    WriteFile(path, ByteArray(4096, 0));
    constexpr int kRounds = 40;
    std::array<int, 2> committed{};
    std::array<std::string, 2> failed;
    auto writer = [&](int which) {
        const std::int64_t at = which * 2048;
        for (int tries = 0; committed[which] < kRounds && tries < 200 * kRounds; ++tries) {
            try {
                TFileStream file(path, FileMode::Rewrite);
                std::uint8_t count = 0;
                file.SetPosition(at);
                file.ReadBuffer(&count, 1);
                ++count;
                file.SetPosition(at);
                file.WriteBuffer(&count, 1);
                file.Commit();
                ++committed[which];
            } catch (const EFOpenError&) {
                // The other writer holds the file: refused, nothing lost.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } catch (const std::exception& error) {
                failed[which] = error.what();
                return;
            }
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(failed, (std::array<std::string, 2>{}));
    const ByteArray bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 4096U);
    EXPECT_EQ(bytes[0], committed[0]);
    EXPECT_EQ(bytes[2048], committed[1]);
    EXPECT_EQ(committed[0], kRounds);
    EXPECT_EQ(committed[1], kRounds);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"shared.bin"});
}

TEST(FileStream, ANewFileHasNoNameUntilItsCommitAndLeavesAFileThatCameMeanwhile) {
    TempDir dir;
    const std::string path = dir.File("new.bin");
    {
        TFileStream out(path, FileMode::Create);
        const ByteArray bytes(1000, 5);
        out.WriteBuffer(bytes.data(), bytes.size());
        EXPECT_FALSE(FileExists(path)); // a crash here leaves no partial file of that name
        out.Commit();
        EXPECT_TRUE(FileExists(path));
    }
    EXPECT_EQ(ReadFile(path), ByteArray(1000, 5));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"new.bin"});

    const std::string other = dir.File("other.bin");
    try {
        TFileStream out(other, FileMode::Create);
        const ByteArray bytes{1, 2};
        out.WriteBuffer(bytes.data(), bytes.size());
        WriteFile(other, {7}); // another program makes the file first
        out.Commit();
        ADD_FAILURE() << "the commit went through";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + other + "\". ", 0), 0U)
            << error.what();
    }
    EXPECT_EQ(ReadFile(other), (ByteArray{7}));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"new.bin", "other.bin"}));
}

TEST(FileStream, NamesAndPathsOfAnyLengthAreWritten) {
    TempDir dir;
    // A name near the limit of one name (255), in a folder whose path
    // alone is longer than Windows' traditional 260 characters.
    std::string folder = dir.Name();
#ifdef _WIN32
    // Wine's ReplaceFileW makes a temporary file of its own next to the file
    // in a buffer of MAX_PATH characters; Windows itself takes long paths.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        folder += "/a";
        std::filesystem::create_directory(velmor::testing::PathFromUtf8(folder));
    } else
#endif
        for (int i = 0; i < 3; ++i) {
            folder += "/" + std::string(100, static_cast<char>('a' + i));
            std::filesystem::create_directory(velmor::testing::PathFromUtf8(folder));
        }
    std::string cyrillic;
    for (int i = 0; i < 120; ++i)
        cyrillic += "Ж";
    for (const std::string& name : {std::string(240, 'n'), cyrillic}) {
        const std::string path = folder + "/" + name;
        {
            TFileStream out(path, FileMode::Create);
            const ByteArray bytes{1, 2, 3};
            out.WriteBuffer(bytes.data(), bytes.size());
            out.Commit();
        }
        WriteBytesInto(path, 1, {5});
        {
            TFileStream out(path, FileMode::OpenWrite);
            out.SeekToEnd();
            const ByteArray bytes{4};
            out.WriteBuffer(bytes.data(), 1);
            out.Commit();
        }
        EXPECT_TRUE(FileExists(path));
        TFileStream in(path, FileMode::Input);
        ByteArray got(4);
        in.ReadBuffer(got.data(), got.size());
        EXPECT_EQ(got, (ByteArray{1, 5, 3, 4}));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(velmor::testing::PathFromUtf8(folder)))
        ++files;
    EXPECT_EQ(files, 2U); // no copy left
}

TEST(FileStream, DecompressMayWriteItsOwnInput) {
    TempDir dir;
    const std::string file = dir.File("f.bin");
    const std::string link = dir.File("same.bin");
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "replace");
        WriteFile(file, {0x02, 'a', 'b', 'c'}); // a literal packet of three bytes
        velmor::testing::ScriptedFrontEnd ui;
        ui.input = file;
        ui.output = file;
        ui.sizeText = "3";
        {
            TFileStream held(file, FileMode::Input);
            EXPECT_TRUE(held.IsSameFile(file));
            EXPECT_FALSE(held.IsSameFile(dir.File("other.bin")));
        }
        TCommandFrame frame(ui);
        frame.SetReplaceExistingOutput(!append);
        frame.Decompress(Kind::Data);
        EXPECT_EQ(ReadFile(file),
                  append ? (ByteArray{0x02, 'a', 'b', 'c', 'a', 'b', 'c'}) : (ByteArray{'a', 'b', 'c'}));
        EXPECT_EQ(ui.shown.size(), 1U);
    }
}

#ifndef _WIN32
// A folder on the disk where the tests run, which has extended attributes
// and ACLs (the build tree), removed afterwards.
class DiskDir {
public:
    DiskDir() : path_(std::filesystem::current_path() / ("velmor-disk-test-" + std::to_string(::getpid()))) {
        std::filesystem::create_directory(path_);
    }
    ~DiskDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    DiskDir(const DiskDir&) = delete;
    DiskDir& operator=(const DiskDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every extended attribute of a file (its ACL included), name to value.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        attributes[name] = value;
    }
    return attributes;
}

int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

TEST(FileStream, AReplacedFileKeepsItsAttributesAclAndPermissions) {
    DiskDir dir;
    const std::string path = dir.File("a.bin");
    WriteFile(path, {1, 2, 3});
    ::chmod(path.c_str(), 0640);
    if (::setxattr(path.c_str(), "user.comment", "level one", 9, 0) != 0) {
        GTEST_SKIP() << "the file system under " << dir.Path() << " has no user attributes";
    }
    // Another user may write it: the ACL's mask shows as the group's bits.
    ASSERT_EQ(Shell("setfacl -m u:nobody:rw-,g::r-- '" + path + "'"), 0) << "setfacl (package acl) is needed";
    const auto before = Attributes(path);
    ASSERT_TRUE(before.count("system.posix_acl_access"));
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);

    for (const FileMode mode : {FileMode::Create, FileMode::Rewrite}) {
        TFileStream out(path, mode);
        const ByteArray bytes{4, 4};
        out.WriteBuffer(bytes.data(), bytes.size());
        out.Commit();
        EXPECT_EQ(Attributes(path), before);
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode, old.st_mode);
        EXPECT_NE(now.st_ino, old.st_ino); // a new file, not the old one written in place
        old.st_ino = now.st_ino;
    }

    // A folder's default ACL goes to new files, but not into a replaced file
    // that had none.
    const std::string plain = dir.File("plain.bin");
    WriteFile(plain, {1});
    ::chmod(plain.c_str(), 0600);
    ASSERT_EQ(Shell("setfacl -d -m u:nobody:rwx '" + dir.Path().string() + "'"), 0);
    WriteBytesInto(plain, 0, {2});
    EXPECT_EQ(Attributes(plain), (std::map<std::string, std::string>{}));
    struct stat info {};
    ASSERT_EQ(::stat(plain.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    const std::string made = dir.File("new.bin");
    {
        TFileStream out(made, FileMode::Create);
        out.Commit();
    }
    EXPECT_TRUE(Attributes(made).count("system.posix_acl_access"));
}

TEST(FileStream, ASparseFileStaysSparseWhenBytesArePutIntoIt) {
    DiskDir dir;
    const std::string path = dir.File("sparse.bin");
    constexpr off_t kSize = 64 << 20;
    {
        WriteFile(path, {1});
        ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (info.st_blocks * 512 > kSize / 2) GTEST_SKIP() << "the file system keeps no holes";
    WriteBytesInto(path, kSize - 1, {7});
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kSize);
    EXPECT_LT(info.st_blocks * 512, 1 << 20);
    TFileStream in(path, FileMode::Input);
    ByteArray start(4096);
    in.ReadBuffer(start.data(), start.size());
    EXPECT_EQ(start, Concat({{1}, ByteArray(4095, 0)}));
    in.SetPosition(kSize - 4096);
    ByteArray end(4096);
    in.ReadBuffer(end.data(), end.size());
    EXPECT_EQ(end, Concat({ByteArray(4095, 0), {7}}));
}
#endif

#ifdef _WIN32
// ReplaceFileW as the documentation says it may fail, standing in for the
// system; the files are real.
struct FakeSystem {
    std::vector<DWORD> replaceErrors; // one per call, then success
    std::vector<DWORD> moveErrors;    // one per call, then the real move
    int replaces = 0;
    int moves = 0;
    std::vector<DWORD> waits;

    ReplaceCalls Calls() {
        const ReplaceCalls system = SystemReplaceCalls();
        ReplaceCalls calls;
        calls.replace = [this, system](const std::wstring& target, const std::wstring& copy) -> DWORD {
            const DWORD error =
                replaces < static_cast<int>(replaceErrors.size()) ? replaceErrors[replaces] : 0;
            ++replaces;
            if (error == 0) return system.replace(target, copy);
            // The old file is gone (from its name; it goes when the stream's
            // handle closes) and the copy keeps its name.
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                const std::wstring away = target + L".old";
                ::MoveFileExW(target.c_str(), away.c_str(), 0);
                ::DeleteFileW(away.c_str());
            }
            return error;
        };
        calls.move = [this, system](const std::wstring& copy, const std::wstring& target) -> DWORD {
            const DWORD error = moves < static_cast<int>(moveErrors.size()) ? moveErrors[moves] : 0;
            ++moves;
            return error != 0 ? error : system.move(copy, target);
        };
        calls.wait = [this](DWORD ms) { waits.push_back(ms); };
        return calls;
    }
};

// The file open as a stream holds it across its replace.
OwnedHandle Lock(const std::wstring& path) {
    return OwnedHandle(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

HANDLE Handle(const OwnedHandle& handle) { return reinterpret_cast<HANDLE>(handle.Get()); }

TEST(FileReplace, ACopyWhoseMoveFailsAfterTheOldFileWentIsKeptAndNamed) {
    TempDir dir;
    const std::string target = dir.File("a.bin");
    const std::string copy = dir.File("~velmor-1-1.tmp");
    const std::wstring longTarget = LongPath(WideFromUtf8(target));
    const std::wstring longCopy = LongPath(WideFromUtf8(copy));

    // Moved at the third try.
    WriteFile(target, {1});
    WriteFile(copy, {2, 2});
    FakeSystem held;
    held.replaceErrors = {ERROR_UNABLE_TO_MOVE_REPLACEMENT};
    held.moveErrors = {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED};
    PutCopyInPlace(longTarget, longCopy, Handle(Lock(longTarget)), true, target, held.Calls());
    EXPECT_EQ(ReadFile(target), (ByteArray{2, 2}));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(held.moves, 3);
    EXPECT_EQ(held.waits.size(), 2U);

    // Never moved: the copy stays, and the message says where.
    WriteFile(target, {1});
    WriteFile(copy, {2, 2});
    FakeSystem stuck;
    stuck.replaceErrors = {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2};
    stuck.moveErrors = std::vector<DWORD>(10, ERROR_SHARING_VIOLATION);
    try {
        PutCopyInPlace(longTarget, longCopy, Handle(Lock(longTarget)), false, target, stuck.Calls());
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + target + "\". " + InUseText() +
                                                 ". The new content is kept in \"" + copy + "\"");
    }
    EXPECT_EQ(ReadFile(copy), (ByteArray{2, 2}));
    EXPECT_LE(stuck.moves, 6);
    DWORD waited = 0;
    for (const DWORD ms : stuck.waits)
        waited += ms;
    EXPECT_LT(waited, 5000U); // briefly
}

TEST(FileReplace, AFailureThatLeavesTheFileIsRetriedThenTheCopyGoes) {
    TempDir dir;
    const std::string target = dir.File("a.bin");
    const std::string copy = dir.File("~velmor-1-2.tmp");
    const std::wstring longTarget = LongPath(WideFromUtf8(target));
    const std::wstring longCopy = LongPath(WideFromUtf8(copy));

    WriteFile(target, {1});
    WriteFile(copy, {2});
    FakeSystem scanned; // a scanner holds the file for a moment
    scanned.replaceErrors = {ERROR_SHARING_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED};
    PutCopyInPlace(longTarget, longCopy, Handle(Lock(longTarget)), true, target, scanned.Calls());
    EXPECT_EQ(ReadFile(target), (ByteArray{2}));
    EXPECT_EQ(scanned.moves, 0);

    WriteFile(copy, {3});
    FakeSystem refused;
    refused.replaceErrors = std::vector<DWORD>(10, ERROR_ACCESS_DENIED);
    EXPECT_THROW(
        PutCopyInPlace(longTarget, longCopy, Handle(Lock(longTarget)), true, target, refused.Calls()),
        EFCreateError);
    EXPECT_EQ(ReadFile(target), (ByteArray{2}));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(refused.moves, 0);
}

TEST(FileReplace, PathsTakeTheirLongForm) {
    EXPECT_EQ(LongPath(L"C:\\a\\..\\b/c.bin"), L"\\\\?\\C:\\b\\c.bin");
    EXPECT_EQ(LongPath(L"\\\\server\\share\\x.bin"), L"\\\\?\\UNC\\server\\share\\x.bin");
    EXPECT_EQ(LongPath(L"\\\\?\\C:\\x.bin"), L"\\\\?\\C:\\x.bin");
    EXPECT_EQ(LongPath(L"NUL"), L"\\\\.\\NUL");
}

TEST(FileReplace, ANameThatNoLongerNamesTheLockedFileIsLeftToIt) {
    // A system that lets another program rename a new file over one that is
    // open: the name then leads to another file than the one locked.
    TempDir dir;
    const std::string target = dir.File("a.bin");
    const std::string copy = dir.File("~velmor-1-3.tmp");
    WriteFile(target, {7, 7});
    WriteFile(dir.File("old.bin"), {1});
    WriteFile(copy, {2});
    const OwnedHandle locked = Lock(LongPath(WideFromUtf8(dir.File("old.bin"))));
    FakeSystem system;
    try {
        PutCopyInPlace(LongPath(WideFromUtf8(target)), LongPath(WideFromUtf8(copy)), Handle(locked), false,
                       target, system.Calls());
        ADD_FAILURE() << "replaced";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + target + "\". " + kFileReplacedReason);
    }
    EXPECT_EQ(system.replaces, 0);
    EXPECT_EQ(ReadFile(target), (ByteArray{7, 7}));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.bin", "old.bin"}));
}

TEST(FileStream, CopiesThatEndedRunsLeftAreRemovedOthersStay) {
    TempDir dir;
    const std::string ownPid = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(::GetCurrentProcessId()));
        return std::string(text);
    }();
    // No process has an id this high: their runs ended.
    const std::string left = "~velmor-fffffff0-1.tmp";
    const std::string held = "~velmor-fffffff0-2.tmp";
    const std::string running = "~velmor-" + ownPid + "-fffff.tmp";
    for (const std::string& name : {left, held, running, std::string("~velmor-x.tmp"), std::string("a.bin")})
        WriteFile(dir.File(name), {1});
    {
        // A copy that some program still holds open stays.
        TFileStream holder(dir.File(held), FileMode::Input);
        WriteBytesInto(dir.File("a.bin"), 0, {2});
    }
    std::vector<std::string> kept{"a.bin", held, running, "~velmor-x.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir), kept);
    EXPECT_EQ(ReadFile(dir.File("a.bin")), (ByteArray{2}));
}

TEST(FileStream, ATemporaryFileIsReplacedNotWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.File("t.bin");
    WriteFile(path, {1, 2, 3});
    const std::wstring wide = LongPath(WideFromUtf8(path));
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_TEMPORARY);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_TEMPORARY) == 0)
        GTEST_SKIP() << "the file system keeps no temporary attribute";
    {
        TFileStream out(path, FileMode::Rewrite);
        const ByteArray bytes{9, 9};
        out.WriteBuffer(bytes.data(), bytes.size());
    } // no commit: a failure on the way
    EXPECT_EQ(ReadFile(path), (ByteArray{1, 2, 3}));
    WriteBytesInto(path, 1, {5});
    EXPECT_EQ(ReadFile(path), (ByteArray{1, 5, 3}));
}

TEST(FileStream, ASymbolicLinkKeepsPointingToTheReplacedFile) {
    TempDir dir;
    const std::string file = dir.File("file.bin");
    const std::string link = dir.File("link.bin");
    WriteFile(file, {1, 2, 3});
    std::error_code error;
    std::filesystem::create_symlink(velmor::testing::PathFromUtf8(file), velmor::testing::PathFromUtf8(link),
                                    error);
    if (error || !std::filesystem::is_symlink(velmor::testing::PathFromUtf8(link)))
        GTEST_SKIP() << "no symbolic links here";
    WriteBytesInto(link, 1, {5});
    EXPECT_TRUE(std::filesystem::is_symlink(velmor::testing::PathFromUtf8(link)));
    EXPECT_EQ(ReadFile(file), (ByteArray{1, 5, 3}));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"file.bin", "link.bin"}));
}

TEST(FileStream, AProcessEndedWhileWritingLeavesNeitherANewFileNorACopy) {
    TempDir dir;
    WriteFile(dir.File("old.bin"), {1, 2, 3});
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VELMOR_TEST_HOLD_OUTPUTS", WideFromUtf8(dir.Name()).c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    std::wstring command = L"\"" + self + L"\"";
    const BOOL started = ::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &child);
    ::SetEnvironmentVariableW(L"VELMOR_TEST_HOLD_OUTPUTS", nullptr);
    ASSERT_TRUE(started);
    const auto ready = std::filesystem::path(dir.Path()) / "ready";
    for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i)
        ::Sleep(10);
    EXPECT_TRUE(std::filesystem::exists(ready));
    // "End task": the process ends at once, its handles closed by the system.
    ::TerminateProcess(child.hProcess, 1);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"old.bin", "ready"}));
    EXPECT_EQ(ReadFile(dir.File("old.bin")), (ByteArray{1, 2, 3}));
}

// The child of the test above: started with VELMOR_TEST_HOLD_OUTPUTS naming a
// folder, it writes a new file and a new copy of old.bin there, says so with
// the file "ready", and waits to be ended.
const bool kHoldsOutputs = [] {
    wchar_t folder[32768] = {};
    if (::GetEnvironmentVariableW(L"VELMOR_TEST_HOLD_OUTPUTS", folder, 32768) == 0) return false;
    const std::string dir = Utf8FromWide(folder);
    TFileStream fresh(dir + "\\new.bin", FileMode::Create);
    TFileStream copy(dir + "\\old.bin", FileMode::Rewrite);
    const ByteArray bytes(100'000, 9);
    fresh.WriteBuffer(bytes.data(), bytes.size());
    copy.WriteBuffer(bytes.data(), bytes.size());
    WriteFile(dir + "\\ready", {});
    ::Sleep(INFINITE);
    return true;
}();
#endif

} // namespace
} // namespace velmor::frame
