// File streams on Windows: CreateFileW with the sharing modes of the three
// uses (an input others may read but not write; an exclusive output). Every
// failure to open names the system's own description of the error, a file
// held by another program included.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// The system's own description of the error, in the system's language, for
// every failure (a file that another program holds open included).
std::string Reason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason =
        n != 0 ? Utf8FromWide(std::wstring(text, n)) : "System error " + std::to_string(error);
    if (text != nullptr) ::LocalFree(text);
    return reason;
}

// True for an existing file (not a folder) with the read-only attribute.
// Windows refuses to write to one; wine run by the superuser does not, and the
// file's content is the user's and is never replaced, so it is checked here.
bool IsReadOnlyFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

[[noreturn]] void Fail(FileMode mode, const std::string& path, DWORD error) {
    if (mode == FileMode::Create) throw EFCreateError(CreateFailedMessage(path, Reason(error)));
    throw EFOpenError(OpenFailedMessage(path, Reason(error)));
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path), handle_(0) {
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    switch (mode) {
    case FileMode::Input:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    case FileMode::Create:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case FileMode::OpenWrite:
        access = GENERIC_WRITE;
        disposition = OPEN_EXISTING;
        break;
    }
    const std::wstring widePath = WideFromUtf8(path);
    if (mode != FileMode::Input && IsReadOnlyFile(widePath)) Fail(mode, path, ERROR_ACCESS_DENIED);
    const HANDLE h =
        ::CreateFileW(widePath.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(mode, path, ::GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

TFileStream::~TFileStream() { ::CloseHandle(Handle(handle_)); }

std::int64_t TFileStream::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle_), &size)) throw EReadError(kStreamReadError);
    return size.QuadPart;
}

void TFileStream::SetPosition(std::int64_t pos) {
    LARGE_INTEGER to{};
    to.QuadPart = pos < 0 ? 0 : pos;
    if (!::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) throw EReadError(kStreamReadError);
}

void TFileStream::SeekToEnd() {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(Handle(handle_), zero, nullptr, FILE_END)) throw EWriteError(kStreamWriteError);
}

void TFileStream::ReadBuffer(std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const DWORD chunk = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
        DWORD got = 0;
        if (!::ReadFile(Handle(handle_), data, chunk, &got, nullptr) || got == 0) {
            throw EReadError(kStreamReadError);
        }
        data += got;
        count -= got;
    }
}

void TFileStream::WriteBuffer(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const DWORD chunk = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
        DWORD put = 0;
        if (!::WriteFile(Handle(handle_), data, chunk, &put, nullptr) || put == 0) {
            throw EWriteError(kStreamWriteError);
        }
        data += put;
        count -= put;
    }
}

} // namespace velmor::frame
