// File streams on Windows: CreateFileW with the sharing modes of the uses (an
// input others may read but not write; an exclusive output), on the long form
// of every path ("\\?\" in front), so that paths of any length work. A new
// file is written where it is, marked to be deleted when it closes until the
// commit clears the mark; an existing file's new content is written into a
// short-named copy next to it, marked the same way, which ReplaceFileW puts in
// its place on commit. A killed process leaves neither behind. Every failure
// to open names the system's own description of the error, a file held by
// another program included.
#include "frame/FileReplace_win.h"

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

[[noreturn]] void FailWith(FileMode mode, const std::string& path, const std::string& reason) {
    if (mode == FileMode::Create) throw EFCreateError(CreateFailedMessage(path, reason));
    throw EFOpenError(OpenFailedMessage(path, reason));
}

[[noreturn]] void Fail(FileMode mode, const std::string& path, DWORD error) {
    FailWith(mode, path, Reason(error));
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr std::intptr_t kNoHandle = -1; // INVALID_HANDLE_VALUE

void Close(std::intptr_t& handle) noexcept {
    if (handle != kNoHandle) ::CloseHandle(Handle(handle));
    handle = kNoHandle;
}

// Marks an open file to be deleted when its last handle closes, which the
// system does for a killed process as well, or clears the mark again.
bool DeleteOnClose(std::intptr_t handle, bool remove) noexcept {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(Handle(handle), FileDispositionInfo, &info, sizeof info) != 0;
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

// A short name for a new copy next to the file (in the long form), whatever
// the length of the file's own name.
std::wstring CopyName(const std::wstring& target, unsigned attempt) {
    static unsigned counter = 0;
    auto hex = [](unsigned long value) {
        std::wstring text;
        do {
            text.insert(text.begin(), L"0123456789abcdef"[value & 15]);
            value >>= 4;
        } while (value != 0);
        return text;
    };
    const auto slash = target.find_last_of(L'\\');
    return target.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"~velmor-" +
           hex(::GetCurrentProcessId()) + L"-" + hex((++counter + attempt) & 0xFFFFFU) + L".tmp";
}

// A path as the messages show it: without the long form's prefix.
std::string Shown(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return Utf8FromWide(L"\\\\" + path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0) return Utf8FromWide(path.substr(4));
    return Utf8FromWide(path);
}

// Failures of ReplaceFileW that leave both files as they were and may pass
// when a scanner lets go of a file.
bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

constexpr int kReplaceAttempts = 5;

DWORD RetryDelay(int attempt) { return 50U << attempt; } // 100, 200, 400, 800 ms

std::wstring FullPathName(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    }
    if (n == 0 || n > full.size()) return path;
    full.resize(n);
    return full;
}

} // namespace

std::wstring LongPath(const std::wstring& path) {
    const std::wstring full = FullPathName(path);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

ReplaceCalls SystemReplaceCalls() {
    ReplaceCalls calls;
    calls.replace = [](const std::wstring& target, const std::wstring& copy) -> DWORD {
        return ::ReplaceFileW(target.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr)
                   ? 0
                   : ::GetLastError();
    };
    calls.move = [](const std::wstring& copy, const std::wstring& target) -> DWORD {
        return ::MoveFileExW(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : ::GetLastError();
    };
    calls.wait = [](DWORD milliseconds) { ::Sleep(milliseconds); };
    return calls;
}

void PutCopyInPlace(const std::wstring& target, const std::wstring& copy, bool create,
                    const std::string& shown, const ReplaceCalls& calls) {
    const FileMode mode = create ? FileMode::Create : FileMode::Rewrite;
    DWORD error = 0;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0) calls.wait(RetryDelay(attempt));
        error = calls.replace(target, copy);
        if (error == 0) return;
        if (!MayPass(error)) break;
    }
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is gone (or has another name) and the new content is
        // only in the copy: it must reach the file's name, or stay.
        for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
            if (attempt > 0) calls.wait(RetryDelay(attempt));
            error = calls.move(copy, target);
            if (error == 0) return;
        }
        FailWith(mode, shown,
                 TrimReason(Reason(error)) + ". The new content is kept in \"" + Shown(copy) + "\"");
    }
    ::DeleteFileW(copy.c_str());
    Fail(mode, shown, error);
}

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
    const std::wstring wide = LongPath(WideFromUtf8(path));
    if (mode != FileMode::Input && IsReadOnlyFile(wide)) Fail(mode, path, ERROR_ACCESS_DENIED);
    const HANDLE h =
        ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(mode, path, ::GetLastError());
    const bool made = mode == FileMode::Create && ::GetLastError() != ERROR_ALREADY_EXISTS;
    handle_ = reinterpret_cast<std::intptr_t>(h);

    auto failWith = [&](const std::string& reason) {
        DiscardOutput();
        Close(handle_);
        Close(lockHandle_);
        FailWith(mode, path, reason);
    };
    auto fail = [&](DWORD error) { failWith(Reason(error)); };
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    if (mode == FileMode::Input) {
        streamed_ = !disk;
        return;
    }
    if (mode == FileMode::OpenWrite) {
        if (disk) rollbackLength_ = FileSize(handle_);
        return;
    }
    if (made && disk) {
        // A new file is written where it is, and goes again with its last
        // handle, however the process ends, until Commit.
        createdTarget_ = true;
        if (!DeleteOnClose(handle_, true)) {
            const DWORD error = ::GetLastError();
            Close(handle_);
            ::DeleteFileW(wide.c_str());
            Fail(mode, path, error);
        }
        return;
    }
    // Create and Rewrite of an existing file: a new copy next to it, unless
    // the file is a device, a pipe or a temporary file, which are written in
    // place.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool temporary = IsScratchFile(path) || (disk && ::GetFileInformationByHandle(h, &info) &&
                                                   (info.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY) != 0);
    if (!disk || temporary) {
        if (mode == FileMode::Create && disk && !::SetEndOfFile(h)) fail(::GetLastError());
        return;
    }
    target_ = Utf8FromWide(wide);

    HANDLE copy = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = CopyName(wide, attempt);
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
        // A folder that takes no new file: the file in it might be written
        // where it is, but a failure on the way would leave it half-written.
        if (error == ERROR_ACCESS_DENIED) {
            failWith("Its folder takes no new file (" + TrimReason(Reason(error)) +
                     "), and the file is only ever replaced by a whole new copy; write to a file in another "
                     "folder");
        }
        fail(error);
    }
    if (!DeleteOnClose(reinterpret_cast<std::intptr_t>(copy), true)) {
        const DWORD markError = ::GetLastError();
        ::CloseHandle(copy);
        ::DeleteFileW(WideFromUtf8(tempPath_).c_str());
        tempPath_.clear();
        fail(markError);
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
    // A copy and a new file go when they close: they are marked so (again,
    // after a commit that cleared the mark and failed).
    if ((!tempPath_.empty() || createdTarget_) && handle_ != kNoHandle) DeleteOnClose(handle_, true);
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_ != kNoHandle) {
        // An append that did not finish: the file gets its old length back.
        LARGE_INTEGER to{};
        to.QuadPart = rollbackLength_;
        if (::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) ::SetEndOfFile(Handle(handle_));
    }
}

bool TFileStream::IsSameFile(const std::string& path) const {
    const std::intptr_t open = lockHandle_ != kNoHandle ? lockHandle_ : handle_;
    if (open == kNoHandle || ::GetFileType(Handle(open)) != FILE_TYPE_DISK) return false;
    const HANDLE named = ::CreateFileW(LongPath(WideFromUtf8(path)).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = ::GetFileInformationByHandle(Handle(open), &a) &&
                      ::GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

void TFileStream::Commit() {
    if (::GetFileType(Handle(handle_)) == FILE_TYPE_DISK && !::FlushFileBuffers(Handle(handle_))) {
        throw EWriteError(kStreamWriteError);
    }
    if (createdTarget_) {
        // The new file stays: its mark goes.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        committed_ = true;
        return;
    }
    if (lockHandle_ != kNoHandle) {
        // Both files must be closed for the copy to take the file's place, its
        // attributes and its security; the copy stays from here on.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        Close(handle_);
        Close(lockHandle_);
        const std::wstring copy = WideFromUtf8(tempPath_);
        const std::wstring target = WideFromUtf8(target_);
        tempPath_.clear();
        PutCopyInPlace(target, copy, mode_ == FileMode::Create, path_, SystemReplaceCalls());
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

namespace velmor::frame {

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(LongPath(WideFromUtf8(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace velmor::frame
