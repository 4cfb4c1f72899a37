// The standard streams on Windows: the C runtime starts them in text mode,
// which is switched off; text goes to a console as UTF-16 characters and
// elsewhere as UTF-8 bytes with CR LF line ends; there is no SIGPIPE, so a
// write into a pipe whose reader has gone is recognised by its error.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "cli/StdStreams.h"
#include "cli/StdStreamsPlatform.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "frame/WideText.h"

namespace velmor::cli {

namespace {

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(::_get_osfhandle(_fileno(stream))); }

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

namespace detail {

void SetBinary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

// Through the wide name, so that a name in any script (a temporary folder's
// included) is found.
std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(frame::PathFromUtf8(path).c_str(), wideMode.c_str());
}

std::optional<bool> WriteToConsole(std::FILE* stream, const std::string& text) {
    const HANDLE handle = HandleOf(stream);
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

// Through the handle itself, whose error tells a pipe whose reader has gone
// apart ("The pipe is being closed", ERROR_NO_DATA, for an anonymous pipe;
// ERROR_BROKEN_PIPE; ERROR_PIPE_NOT_CONNECTED for a named pipe and for wine's
// pipe to a POSIX reader); the C runtime turns each into EINVAL and does not
// always keep the code.
void WriteBytes(std::FILE* stream, const void* data, std::size_t size) {
    if (std::fflush(stream) != 0) throw EWriteError(frame::kStreamWriteError);
    const HANDLE handle = HandleOf(stream);
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
        if (!::WriteFile(handle, bytes, chunk, &put, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)
                throw EReaderGone();
            throw EWriteError(frame::kStreamWriteError);
        }
        if (put == 0) throw EWriteError(frame::kStreamWriteError);
        bytes += put;
        size -= put;
    }
}

} // namespace detail

std::string WithPlatformLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// A temporary file in the temporary folder, held by a handle that may only
// delete it and that deletes it when it closes, however the process ends.
// The frame, told that it is a scratch file, writes it in place.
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
    detail::WriteBytes(stream, bytes.data(), bytes.size());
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

} // namespace velmor::cli
