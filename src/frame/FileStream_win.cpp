// File streams on Windows: CreateFileW with the sharing modes of the uses (an
// input others may read but not write; an exclusive output), on the long form
// of every path ("\\?\" in front), so that paths of any length work. A new
// file is written where it is, marked to be deleted when it closes until the
// commit clears the mark; an existing file's new content is written into a
// short-named copy next to it, marked the same way, which ReplaceFileW puts in
// its place on commit (see FileReplace_win.h). A killed process leaves neither behind. Every failure
// to open names the system's own description of the error, a file held by
// another program included.
#include <string>

#include "frame/FileReplace_win.h"

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// True for an existing file (not a folder) with the read-only attribute.
// Windows refuses to write to one; wine run by the superuser does not, and the
// file's content is the user's and is never replaced, so it is checked here.
bool IsReadOnlyFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

[[noreturn]] void Fail(FileMode mode, const std::string& path, DWORD error) {
    ThrowOpenFailure(mode, path, Reason(error));
}

HANDLE Handle(const OwnedHandle& handle) { return reinterpret_cast<HANDLE>(handle.Get()); }

// Marks an open file to be deleted when its last handle closes, which the
// system does for a killed process as well, or clears the mark again.
bool DeleteOnClose(const OwnedHandle& handle, bool remove) noexcept {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(Handle(handle), FileDispositionInfo, &info, sizeof info) != 0;
}

// A write or a flush of the file path that failed with the system's last
// error (none: a write that took nothing, as on a full disk).
[[noreturn]] void FailWrite(const std::string& path) {
    const DWORD error = ::GetLastError();
    throw EWriteError(WriteFailedMessage(path, Reason(error != 0 ? error : ERROR_DISK_FULL)));
}

void Copy(const OwnedHandle& from, const OwnedHandle& to, const std::string& path) {
    std::string chunk(256 * 1024, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(Handle(from), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            throw EReadError(kStreamReadError);
        }
        if (got == 0) return;
        DWORD put = 0;
        ::SetLastError(0);
        if (!::WriteFile(Handle(to), chunk.data(), got, &put, nullptr) || put != got) FailWrite(path);
    }
}

struct Access {
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
};

Access AccessOf(FileMode mode) {
    // Others may neither write an input nor touch an output, but may delete
    // either: so that the command line's scratch files, which delete
    // themselves when closed, can be opened at all.
    switch (mode) {
    case FileMode::Input:
        return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING};
    case FileMode::Create:
        // DELETE, so that a file that this stream made can go again.
        return {GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, OPEN_ALWAYS};
    case FileMode::OpenWrite:
        return {GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING};
    case FileMode::Rewrite:
        break;
    }
    return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING};
}

// A new copy next to target (in the long form), marked to be deleted when it
// closes; its name goes into name.
OwnedHandle MakeCopy(const std::wstring& target, FileMode mode, const std::string& path, std::string& name) {
    DWORD error = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring tried = CopyName(target, attempt);
        OwnedHandle copy(reinterpret_cast<std::intptr_t>(
            ::CreateFileW(tried.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (copy.IsOpen()) {
            if (!DeleteOnClose(copy, true)) {
                const DWORD markError = ::GetLastError();
                copy.Close();
                ::DeleteFileW(tried.c_str());
                Fail(mode, path, markError);
            }
            name = Utf8FromWide(tried);
            return copy;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS) break;
    }
    // A folder that takes no new file: the file in it might be written where
    // it is, but a failure on the way would leave it half-written.
    if (error == ERROR_ACCESS_DENIED) {
        ThrowOpenFailure(mode, path,
                         "Its folder takes no new file (" + TrimReason(Reason(error)) +
                             "), and the file is only ever replaced by a whole new copy; write to a file in "
                             "another folder");
    }
    Fail(mode, path, error);
}

} // namespace

void TFileStream::Open() {
    const Access how = AccessOf(mode_);
    const std::wstring wide = LongPath(WideFromUtf8(path_));
    if (mode_ != FileMode::Input && IsReadOnlyFile(wide)) Fail(mode_, path_, ERROR_ACCESS_DENIED);
    handle_ = OwnedHandle(reinterpret_cast<std::intptr_t>(::CreateFileW(
        wide.c_str(), how.access, how.share, nullptr, how.disposition, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!handle_.IsOpen()) Fail(mode_, path_, ::GetLastError());
    const bool made = mode_ == FileMode::Create && ::GetLastError() != ERROR_ALREADY_EXISTS;
    const bool disk = ::GetFileType(Handle(handle_)) == FILE_TYPE_DISK;
    if (mode_ == FileMode::Input) {
        streamed_ = !disk;
        return;
    }
    if (mode_ == FileMode::OpenWrite) {
        if (disk) rollbackLength_ = FileLength();
        return;
    }
    if (made && disk) {
        // A new file is written where it is, and goes again with its last
        // handle, however the process ends, until Commit.
        if (!DeleteOnClose(handle_, true)) {
            const DWORD error = ::GetLastError();
            handle_.Close();
            ::DeleteFileW(wide.c_str());
            Fail(mode_, path_, error);
        }
        createdTarget_ = true;
        return;
    }
    // Create and Rewrite of an existing file: a new copy next to it, unless
    // the file is a device, a pipe or a temporary file, which are written in
    // place.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool temporary =
        IsScratchFile(path_) || (disk && ::GetFileInformationByHandle(Handle(handle_), &info) &&
                                 (info.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY) != 0);
    if (!disk || temporary) {
        if (mode_ == FileMode::Create && disk && !::SetEndOfFile(Handle(handle_)))
            Fail(mode_, path_, ::GetLastError());
        return;
    }
    target_ = Utf8FromWide(wide);
    if (info.nNumberOfLinks > 1) otherNames_ = info.nNumberOfLinks - 1;
    OwnedHandle copy = MakeCopy(wide, mode_, path_, tempPath_);
    lockHandle_ = std::move(handle_);
    handle_ = std::move(copy);
    if (mode_ == FileMode::Rewrite) {
        Copy(lockHandle_, handle_, path_);
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(Handle(handle_), zero, nullptr, FILE_BEGIN))
            Fail(mode_, path_, ::GetLastError());
    }
}

void TFileStream::DiscardOutput() noexcept {
    if (mode_ == FileMode::Input) return;
    // A copy and a new file go when they close: they are marked so (again,
    // after a commit that cleared the mark and failed).
    if ((!tempPath_.empty() || createdTarget_) && handle_.IsOpen()) DeleteOnClose(handle_, true);
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_.IsOpen()) {
        // An append that did not finish: the file gets its old length back.
        LARGE_INTEGER to{};
        to.QuadPart = rollbackLength_;
        if (::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) ::SetEndOfFile(Handle(handle_));
    }
}

bool TFileStream::IsSameFile(const std::string& path) const {
    const OwnedHandle& open = lockHandle_.IsOpen() ? lockHandle_ : handle_;
    if (!open.IsOpen() || ::GetFileType(Handle(open)) != FILE_TYPE_DISK) return false;
    const OwnedHandle named(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(LongPath(WideFromUtf8(path)).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    if (!named.IsOpen()) return false;
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return ::GetFileInformationByHandle(Handle(open), &a) &&
           ::GetFileInformationByHandle(Handle(named), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

void TFileStream::Commit() {
    if (::GetFileType(Handle(handle_)) == FILE_TYPE_DISK && !::FlushFileBuffers(Handle(handle_))) {
        FailWrite(path_);
    }
    if (createdTarget_) {
        // The new file stays: its mark goes.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        committed_ = true;
        return;
    }
    if (lockHandle_.IsOpen()) {
        // Both files must be closed for the copy to take the file's place, its
        // attributes and its security; the copy stays from here on.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        handle_.Close();
        lockHandle_.Close();
        const std::wstring copy = WideFromUtf8(tempPath_);
        const std::wstring target = WideFromUtf8(target_);
        tempPath_.clear();
        PutCopyInPlace(target, copy, mode_ == FileMode::Create, path_, SystemReplaceCalls());
        // The new file stays closed to other writers until the stream goes, as
        // the old one was. The bytes are in place whatever happens here: a
        // file that cannot be opened again only goes without that guard.
        lockHandle_ = OwnedHandle(reinterpret_cast<std::intptr_t>(
            ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)));
    }
    committed_ = true;
}

std::int64_t TFileStream::FileLength() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle_), &size)) throw EReadError(kStreamReadError);
    return size.QuadPart;
}

std::int64_t TFileStream::Tell() {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(Handle(handle_), zero, &at, FILE_CURRENT)) throw EReadError(kStreamReadError);
    return at.QuadPart;
}

void TFileStream::Seek(std::int64_t pos) {
    LARGE_INTEGER to{};
    to.QuadPart = pos;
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

std::size_t TFileStream::WriteSome(const std::uint8_t* data, std::size_t count) {
    const DWORD chunk = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
    DWORD put = 0;
    ::SetLastError(0);
    if (!::WriteFile(Handle(handle_), data, chunk, &put, nullptr) || put == 0) FailWrite(path_);
    return put;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(LongPath(WideFromUtf8(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace velmor::frame
