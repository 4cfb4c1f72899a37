#include "cli/StdStreams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "frame/WideText.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cli/Options.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"

namespace velmor::cli {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void SetBinary([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

// Opens the file of the UTF-8 name path; on Windows through the wide name, so
// that a name in any script (a temporary folder's included) is found.
std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(frame::PathFromUtf8(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

#ifdef _WIN32
// Writes text to stream when it is a console, as UTF-16 characters, so that
// the console shows them whatever its code page. Nothing when stream is not a
// console (a file or a pipe, which receive the UTF-8 bytes); otherwise whether
// the console took all of it.
std::optional<bool> WriteToConsole(std::FILE* stream, const std::string& text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(_fileno(stream)));
    DWORD consoleMode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &consoleMode)) return std::nullopt;
    if (std::fflush(stream) != 0) return false;
    const std::wstring wide = frame::WideFromUtf8(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
        if (!::WriteConsoleW(handle, wide.data() + done, chunk, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}
#endif

// Moves everything from from to to; throws when a read or a write fails.
void Transfer(std::FILE* from, std::FILE* to) {
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got > 0 && std::fwrite(chunk.data(), 1, got, to) != got)
            throw EWriteError(frame::kStreamWriteError);
        if (got < chunk.size()) {
            if (std::ferror(from)) throw EReadError(frame::kStreamReadError);
            break;
        }
    }
    if (std::fflush(to) != 0) throw EWriteError(frame::kStreamWriteError);
}

} // namespace

TempFolder::TempFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) throw EFCreateError("Cannot create a temporary folder. " + error.message());
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 35);
    const char* const alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "velmor-rle-";
        for (int i = 0; i < 10; ++i)
            name += alphabet[digit(random)];
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            if (error) {
                fs::remove(candidate, error);
                break;
            }
            path_ = candidate;
            return;
        }
        if (error) break;
    }
    throw EFCreateError("Cannot create a temporary folder in \"" + frame::Utf8FromPath(base) + "\". " +
                        (error ? error.message() : "Too many attempts"));
}

TempFolder::~TempFolder() {
    // A leftover temporary folder harms nothing; a failure to remove it is
    // not worth failing the command for, and a destructor cannot report it.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempFolder::FilePath(const std::string& name) const {
    return frame::Utf8FromPath(path_ / frame::PathFromUtf8(name));
}

#ifdef __linux__

ScratchFile::ScratchFile() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) throw EFCreateError("Cannot create a temporary file. " + error.message());
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = (base / "velmor-rle-XXXXXX").string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) {
        throw EFCreateError(
            frame::CreateFailedMessage(base.string(), std::generic_category().message(errno)));
    }
    handle_ = fd;
    path_ = "/proc/self/fd/" + std::to_string(fd);
}

ScratchFile::~ScratchFile() { ::close(static_cast<int>(handle_)); }

ByteArray ScratchFile::ReadAll() const {
    ByteArray bytes;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError(frame::kStreamReadError);
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        at += got;
    }
}

void ScratchFile::Fill(std::FILE* stream) {
    FilePtr file(std::fopen(path_.c_str(), "wb"));
    if (!file) throw EWriteError(frame::kStreamWriteError);
    Transfer(stream, file.get());
}

void ScratchFile::CopyTo(std::FILE* stream) const {
    std::array<char, 64 * 1024> chunk{};
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError(frame::kStreamReadError);
        if (got == 0) break;
        if (std::fwrite(chunk.data(), 1, static_cast<std::size_t>(got), stream) !=
            static_cast<std::size_t>(got)) {
            throw EWriteError(frame::kStreamWriteError);
        }
        at += got;
    }
    if (std::fflush(stream) != 0) throw EWriteError(frame::kStreamWriteError);
}

#elif defined(_WIN32)

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another handle on the scratch file, for reading or writing it.
HANDLE OpenAgain(const std::string& path, DWORD access) {
    const HANDLE h = ::CreateFileW(frame::WideFromUtf8(path).c_str(), access, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (access == GENERIC_READ) throw EReadError(frame::kStreamReadError);
        throw EWriteError(frame::kStreamWriteError);
    }
    return h;
}

} // namespace

ScratchFile::ScratchFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) throw EFCreateError("Cannot create a temporary file. No temporary folder");
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            std::wstring(folder) + L"velmor-rle-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter) + L".tmp";
        // Only the right to delete: the frame and this object open it again
        // to read and write it.
        const HANDLE h = ::CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            path_ = frame::Utf8FromWide(name);
            frame::AddScratchFile(path_);
            return;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    throw EFCreateError("Cannot create a temporary file in \"" + frame::Utf8FromWide(folder) + "\"");
}

ScratchFile::~ScratchFile() {
    frame::RemoveScratchFile(path_);
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ByteArray ScratchFile::ReadAll() const {
    const HANDLE h = OpenAgain(path_, GENERIC_READ);
    ByteArray bytes;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            ::CloseHandle(h);
            throw EReadError(frame::kStreamReadError);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    ::CloseHandle(h);
    return bytes;
}

void ScratchFile::CopyTo(std::FILE* stream) const {
    const ByteArray bytes = ReadAll();
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
        throw EWriteError(frame::kStreamWriteError);
    }
}

void ScratchFile::Fill(std::FILE* stream) {
    const HANDLE h = OpenAgain(path_, GENERIC_WRITE);
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
        DWORD put = 0;
        if (got > 0 &&
            (!::WriteFile(h, chunk.data(), static_cast<DWORD>(got), &put, nullptr) || put != got)) {
            ::CloseHandle(h);
            throw EWriteError(frame::kStreamWriteError);
        }
        if (got < chunk.size()) {
            const bool failed = std::ferror(stream) != 0;
            ::CloseHandle(h);
            if (failed) throw EReadError(frame::kStreamReadError);
            return;
        }
    }
}

#else

ScratchFile::ScratchFile() : folder_(std::in_place) { path_ = folder_->FilePath("scratch"); }

ScratchFile::~ScratchFile() = default;

ByteArray ScratchFile::ReadAll() const {
    if (!frame::FileExists(path_)) return {};
    return ReadWholeFile(path_);
}

void ScratchFile::Fill(std::FILE* stream) {
    FilePtr file(std::fopen(path_.c_str(), "wb"));
    if (!file) throw EWriteError(frame::kStreamWriteError);
    Transfer(stream, file.get());
}

void ScratchFile::CopyTo(std::FILE* stream) const {
    if (stream == stdout) {
        CopyToStandardOutput(path_);
        return;
    }
    FilePtr file(std::fopen(path_.c_str(), "rb"));
    if (!file) return;
    Transfer(file.get(), stream);
}

#endif

std::string StdStreamFiles::InputPath(const std::string& input) {
    if (input != kStdStreamName) return input;
    // Saved once, so that a command may read it more than once.
    stdinFile_.emplace();
    SetBinary(stdin);
    stdinFile_->Fill(stdin);
    return stdinFile_->Path();
}

std::string StdStreamFiles::OutputPath(const std::string& output) {
    if (output != kStdStreamName) return output;
    stdoutFile_.emplace();
    return stdoutFile_->Path();
}

void StdStreamFiles::CopyOutToStandardOutput() const {
    if (!stdoutFile_) return;
    SetBinary(stdout);
    stdoutFile_->CopyTo(stdout);
}

void SpoolStandardInput(const std::string& path) {
    SetBinary(stdin);
    FilePtr file(OpenFile(path, "wb"));
    if (!file) {
        throw EFCreateError(frame::CreateFailedMessage(path, std::generic_category().message(errno)));
    }
    Transfer(stdin, file.get());
    if (std::fclose(file.release()) != 0) throw EWriteError(frame::kStreamWriteError);
}

void CopyToStandardOutput(const std::string& path) {
    if (!frame::FileExists(path)) return;
    FilePtr file(OpenFile(path, "rb"));
    if (!file) {
        throw EFOpenError(frame::OpenFailedMessage(path, std::generic_category().message(errno)));
    }
    SetBinary(stdout);
    Transfer(file.get(), stdout);
}

std::string WithPlatformLineEnds(const std::string& text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
#else
    return text;
#endif
}

bool PutText(std::FILE* stream, const std::string& text) {
    const std::string out = WithPlatformLineEnds(text);
#ifdef _WIN32
    if (const std::optional<bool> written = WriteToConsole(stream, out)) return *written;
#endif
    return std::fwrite(out.data(), 1, out.size(), stream) == out.size() && std::fflush(stream) == 0;
}

void WriteText(std::FILE* stream, const std::string& text) {
    if (!PutText(stream, text)) throw EWriteError(frame::kStreamWriteError);
}

void UseBinaryStandardStreams() {
    SetBinary(stdin);
    SetBinary(stdout);
    SetBinary(stderr);
}

ByteArray ReadWholeFile(const std::string& path) {
    frame::TFileStream stream(path, frame::FileMode::Input);
    ByteArray bytes(static_cast<std::size_t>(stream.Size()));
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

} // namespace velmor::cli
