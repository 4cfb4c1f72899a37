#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(FileStream, CreateEmptiesAndOpenWriteAppendsAtTheEnd) {
    TempDir dir;
    const std::string path = dir.File("a.bin");
    WriteFile(path, {9, 9, 9});
    { TFileStream out(path, FileMode::Create); }
    EXPECT_TRUE(ReadFile(path).empty());
    WriteFile(path, {9, 9, 9});
    {
        TFileStream out(path, FileMode::OpenWrite);
        out.SeekToEnd();
        const ByteArray bytes{7};
        out.WriteBuffer(bytes.data(), 1);
    }
    EXPECT_EQ(ReadFile(path), (ByteArray{9, 9, 9, 7}));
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

TEST(FileExists, IsTrueOnlyForFiles) {
    TempDir dir;
    WriteFile(dir.File("f"), {});
    EXPECT_TRUE(FileExists(dir.File("f")));
    EXPECT_FALSE(FileExists(dir.File("g")));
    EXPECT_FALSE(FileExists(dir.Name()));
}

} // namespace
} // namespace velmor::frame
