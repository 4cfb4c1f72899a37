// File streams on Windows: CreateFileW with the sharing modes of the uses (an
// input others may read but not write; an exclusive output). A replaced
// file's new content is written into a copy next to it, which ReplaceFileW
// (or MoveFileExW, writing through) puts in its place on commit. Every failure
// to open names the system's own description of the error, a file held by
// another program included.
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

constexpr std::intptr_t kNoHandle = -1; // INVALID_HANDLE_VALUE

void Close(std::intptr_t& handle) noexcept {
    if (handle != kNoHandle) ::CloseHandle(Handle(handle));
    handle = kNoHandle;
}

// Marks an open file to go when its last handle closes.
void DeleteOnClose(std::intptr_t handle) noexcept {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    ::SetFileInformationByHandle(Handle(handle), FileDispositionInfo, &info, sizeof info);
}

std::int64_t FileSize(std::intptr_t handle) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle), &size)) throw EReadError(kStreamReadError);
    return size.QuadPart;
}

void Copy(std::intptr_t from, std::intptr_t to) {
    std::string chunk(256 * 1024, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(Handle(from), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            throw EReadError(kStreamReadError);
        }
        if (got == 0) return;
        DWORD put = 0;
        if (!::WriteFile(Handle(to), chunk.data(), got, &put, nullptr) || put != got) {
            throw EWriteError(kStreamWriteError);
        }
    }
}

// A new copy next to the file: hidden by its leading dot, with a name of its
// own.
std::wstring CopyName(const std::wstring& target, unsigned attempt) {
    const auto slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    return folder + L"\\." + base + L".velmor-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
}

} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode)
    : path_(path), mode_(mode), handle_(kNoHandle), lockHandle_(kNoHandle) {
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
        // DELETE, so that a file that this stream made can go again.
        access = GENERIC_READ | GENERIC_WRITE | DELETE;
        disposition = OPEN_ALWAYS;
        break;
    case FileMode::OpenWrite:
        access = GENERIC_WRITE;
        disposition = OPEN_EXISTING;
        break;
    case FileMode::Rewrite:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_EXISTING;
        break;
    }
    // Others may neither write an input nor touch an output, but may delete
    // either: so that the command line's scratch files, which delete
    // themselves when closed, can be opened at all.
    share |= FILE_SHARE_DELETE;
    const std::wstring wide = WideFromUtf8(path);
    if (mode != FileMode::Input && IsReadOnlyFile(wide)) Fail(mode, path, ERROR_ACCESS_DENIED);
    const HANDLE h =
        ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(mode, path, ::GetLastError());
    createdTarget_ = mode == FileMode::Create && ::GetLastError() != ERROR_ALREADY_EXISTS;
    handle_ = reinterpret_cast<std::intptr_t>(h);

    auto fail = [&](DWORD error) {
        DiscardOutput();
        Close(handle_);
        Close(lockHandle_);
        Fail(mode, path, error);
    };
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    if (mode == FileMode::Input) {
        streamed_ = !disk;
        return;
    }
    if (mode == FileMode::OpenWrite) {
        if (disk) rollbackLength_ = FileSize(handle_);
        return;
    }
    // Create and Rewrite: a new copy next to the file, unless the file is a
    // device, a pipe or a temporary file, which are written in place.
    auto writeInPlace = [&] {
        if (mode == FileMode::Create && disk && !::SetEndOfFile(h)) fail(::GetLastError());
    };
    BY_HANDLE_FILE_INFORMATION info{};
    const bool temporary = IsScratchFile(path) || (disk && ::GetFileInformationByHandle(h, &info) &&
                                                   (info.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY) != 0);
    if (!disk || temporary) {
        writeInPlace();
        return;
    }
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    }
    if (n == 0) fail(::GetLastError());
    full.resize(n);
    target_ = Utf8FromWide(full);

    HANDLE copy = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = CopyName(full, attempt);
        copy = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (copy != INVALID_HANDLE_VALUE) {
            tempPath_ = Utf8FromWide(name);
            break;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS) break;
    }
    if (copy == INVALID_HANDLE_VALUE) {
        // A folder that takes no new file from us: the file itself may still
        // be written.
        if (error == ERROR_ACCESS_DENIED) {
            writeInPlace();
            return;
        }
        fail(error);
    }
    lockHandle_ = handle_;
    handle_ = reinterpret_cast<std::intptr_t>(copy);
    if (mode == FileMode::Rewrite) {
        try {
            Copy(lockHandle_, handle_);
        } catch (...) {
            DiscardOutput();
            Close(handle_);
            Close(lockHandle_);
            throw;
        }
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(copy, zero, nullptr, FILE_BEGIN)) fail(::GetLastError());
    }
}

TFileStream::~TFileStream() {
    if (!committed_) DiscardOutput();
    Close(handle_);
    Close(lockHandle_);
}

void TFileStream::DiscardOutput() noexcept {
    if (mode_ == FileMode::Input) return;
    if (!tempPath_.empty() && handle_ != kNoHandle) DeleteOnClose(handle_);
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_ != kNoHandle) {
        // An append that did not finish: the file gets its old length back.
        LARGE_INTEGER to{};
        to.QuadPart = rollbackLength_;
        if (::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) ::SetEndOfFile(Handle(handle_));
    }
    if (createdTarget_) {
        const std::intptr_t made = lockHandle_ != kNoHandle ? lockHandle_ : handle_;
        if (made != kNoHandle) DeleteOnClose(made);
        createdTarget_ = false;
    }
}

void TFileStream::Commit() {
    if (::GetFileType(Handle(handle_)) == FILE_TYPE_DISK && !::FlushFileBuffers(Handle(handle_))) {
        throw EWriteError(kStreamWriteError);
    }
    if (lockHandle_ != kNoHandle) {
        // The file must be closed to be replaced; the copy takes its place,
        // its attributes and its security.
        Close(handle_);
        Close(lockHandle_);
        const std::wstring copy = WideFromUtf8(tempPath_);
        const std::wstring target = WideFromUtf8(target_);
        if (!::ReplaceFileW(target.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr) &&
            !::MoveFileExW(copy.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            ::DeleteFileW(copy.c_str());
            tempPath_.clear();
            if (createdTarget_) ::DeleteFileW(target.c_str());
            createdTarget_ = false;
            Fail(mode_ == FileMode::Create ? FileMode::Create : FileMode::OpenWrite, path_, error);
        }
        tempPath_.clear();
        // The new file stays closed to other writers until the stream goes, as
        // the old one was. The bytes are in place whatever happens here: a
        // file that cannot be opened again only goes without that guard.
        const HANDLE lock = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock != INVALID_HANDLE_VALUE) lockHandle_ = reinterpret_cast<std::intptr_t>(lock);
    }
    committed_ = true;
}

std::int64_t TFileStream::Size() {
    if (streamed_) return StreamedSize();
    return FileSize(handle_);
}

std::int64_t TFileStream::Remaining(std::int64_t limit) {
    if (streamed_) return StreamedRemaining(limit);
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(Handle(handle_), zero, &at, FILE_CURRENT)) throw EReadError(kStreamReadError);
    const std::int64_t left = Size() - at.QuadPart;
    return left < limit ? left : limit;
}

void TFileStream::SetPosition(std::int64_t pos) {
    if (streamed_) return StreamedSetPosition(pos);
    LARGE_INTEGER to{};
    to.QuadPart = pos < 0 ? 0 : pos;
    if (!::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) throw EReadError(kStreamReadError);
}

void TFileStream::SeekToEnd() {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(Handle(handle_), zero, nullptr, FILE_END)) throw EWriteError(kStreamWriteError);
}

std::size_t TFileStream::ReadSome(std::uint8_t* data, std::size_t count) {
    const DWORD chunk = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), data, chunk, &got, nullptr)) {
        // The writer of a pipe closed it: its end.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        throw EReadError(kStreamReadError);
    }
    return got;
}

void TFileStream::ReadBuffer(std::uint8_t* data, std::size_t count) {
    if (streamed_) return StreamedRead(data, count);
    while (count > 0) {
        const std::size_t got = ReadSome(data, count);
        if (got == 0) throw EReadError(kStreamReadError);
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
