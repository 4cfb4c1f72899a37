// File streams on Windows: CreateFileW with the sharing modes of the uses (an
// input others may read but not write; an output others may only read, and
// delete or rename as ReplaceFileW does), on the long form of every path
// ("\\?\" in front), so that paths of any length work. A file's new content
// is written into a short-named copy next to it (see FileReplace_win.h),
// marked to be deleted when it closes: on commit the copy of a new file is
// renamed to the file's name, and ReplaceFileW puts the copy of an existing
// file in its place while the file stays open to keep other writers out. A
// killed process leaves neither behind; a copy that it had already unmarked
// is removed by the next run in that folder. Every failure to open names the
// system's own description of the error, a file held by another program
// included.
#include <string>
#include <vector>

#include "frame/FileReplace_win.h"

#include <winioctl.h>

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

void SeekBoth(const OwnedHandle& from, const OwnedHandle& to, std::int64_t at, const std::string& path) {
    LARGE_INTEGER to_at{};
    to_at.QuadPart = at;
    if (!::SetFilePointerEx(Handle(from), to_at, nullptr, FILE_BEGIN)) throw EReadError(kStreamReadError);
    if (!::SetFilePointerEx(Handle(to), to_at, nullptr, FILE_BEGIN)) FailWrite(path);
}

// Copies the bytes of from from offset at on into the same place of to, up
// to length bytes or the end of from.
void CopyRange(const OwnedHandle& from, const OwnedHandle& to, std::int64_t at, std::int64_t length,
               const std::string& path) {
    SeekBoth(from, to, at, path);
    std::string chunk(256 * 1024, '\0');
    while (length > 0) {
        const auto want =
            static_cast<DWORD>(std::min<std::int64_t>(length, static_cast<std::int64_t>(chunk.size())));
        DWORD got = 0;
        if (!::ReadFile(Handle(from), chunk.data(), want, &got, nullptr)) throw EReadError(kStreamReadError);
        if (got == 0) return;
        DWORD put = 0;
        ::SetLastError(0);
        if (!::WriteFile(Handle(to), chunk.data(), got, &put, nullptr) || put != got) FailWrite(path);
        length -= got;
    }
}

// A sparse file's copy: made sparse, and given only the ranges that the file
// has on the disk, so that its holes stay holes. False, with nothing
// copied, when the file system cannot tell the ranges.
bool CopySparse(const OwnedHandle& from, const OwnedHandle& to, std::int64_t size, const std::string& path) {
    DWORD got = 0;
    if (!::DeviceIoControl(Handle(to), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr)) return false;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> ranges;
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.Length.QuadPart = size;
    for (;;) {
        std::vector<FILE_ALLOCATED_RANGE_BUFFER> part(256);
        const BOOL whole =
            ::DeviceIoControl(Handle(from), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, part.data(),
                              static_cast<DWORD>(part.size() * sizeof part[0]), &got, nullptr);
        if (!whole && ::GetLastError() != ERROR_MORE_DATA) return false;
        part.resize(got / sizeof part[0]);
        if (!whole && part.empty()) return false;
        ranges.insert(ranges.end(), part.begin(), part.end());
        if (whole) break;
        const FILE_ALLOCATED_RANGE_BUFFER& last = part.back();
        query.FileOffset.QuadPart = last.FileOffset.QuadPart + last.Length.QuadPart;
        query.Length.QuadPart = size - query.FileOffset.QuadPart;
    }
    for (const FILE_ALLOCATED_RANGE_BUFFER& range : ranges)
        CopyRange(from, to, range.FileOffset.QuadPart, range.Length.QuadPart, path);
    SeekBoth(from, to, size, path);
    if (!::SetEndOfFile(Handle(to))) FailWrite(path);
    return true;
}

struct Access {
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
};

Access AccessOf(FileMode mode) {
    // Others may not write an input, nor write an output or read one that is
    // written in place, but may delete either: so that the command line's
    // scratch files, which delete themselves when closed, can be opened at
    // all. A file that is replaced on commit may be read meanwhile (it keeps
    // its old bytes until then), as ReplaceFileW itself does; the write
    // access that this stream asks keeps every other writer, and every
    // input, out.
    switch (mode) {
    case FileMode::Input:
        return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING};
    case FileMode::OpenWrite:
        return {GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING};
    case FileMode::Create:
    case FileMode::Rewrite:
        break;
    }
    return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING};
}

// A new copy next to target (in the long form), marked to be deleted when it
// closes; its name goes into name. existing: target is a file that the copy
// replaces.
OwnedHandle MakeCopy(const std::wstring& target, FileMode mode, const std::string& path, bool existing,
                     std::string& name) {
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
    if (existing && error == ERROR_ACCESS_DENIED) {
        ThrowOpenFailure(mode, path,
                         "Its folder takes no new file (" + TrimReason(Reason(error)) +
                             "), and the file is only ever replaced by a whole new copy; write to a file in "
                             "another folder");
    }
    Fail(mode, path, error);
}

// The path of the file that the open handle file is, links resolved, in the
// long form; empty when the system cannot tell it.
std::wstring FinalPath(const OwnedHandle& file) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(Handle(file), path.data(), static_cast<DWORD>(path.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(Handle(file), path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return LongPath(path);
}

} // namespace

void TFileStream::Open() {
    const Access how = AccessOf(mode_);
    const std::wstring wide = LongPath(WideFromUtf8(path_));
    if (mode_ != FileMode::Input && IsReadOnlyFile(wide)) Fail(mode_, path_, ERROR_ACCESS_DENIED);
    if (!followLink_) {
        // Looked at before the open: Windows opens no name relative to a
        // folder that the caller holds.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            ThrowOpenFailure(mode_, path_, "It is a symbolic link, which this output does not follow");
    }
    handle_ = OwnedHandle(reinterpret_cast<std::intptr_t>(::CreateFileW(
        wide.c_str(), how.access, how.share, nullptr, how.disposition, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!handle_.IsOpen()) {
        const DWORD error = ::GetLastError();
        if (mode_ != FileMode::Create || error != ERROR_FILE_NOT_FOUND) Fail(mode_, path_, error);
        // A link to no file is not made a file here.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ThrowOpenFailure(mode_, path_, "It is a symbolic link to a file that does not exist");
        }
        // A new file is written under a copy's name, which takes the file's
        // name on commit: until then there is no partial file of that name.
        target_ = Utf8FromWide(wide);
        RemoveLeftCopies(wide);
        handle_ = MakeCopy(wide, mode_, path_, false, tempPath_);
        createdTarget_ = true;
        return;
    }
    const bool disk = ::GetFileType(Handle(handle_)) == FILE_TYPE_DISK;
    if (mode_ == FileMode::Input) {
        streamed_ = !disk;
        return;
    }
    if (mode_ == FileMode::OpenWrite) {
        if (disk) rollbackLength_ = FileLength();
        return;
    }
    // Create and Rewrite of an existing file: a new copy next to it, unless
    // the file is a device, a pipe or the program's own scratch file, which
    // are written in place. A temporary file (FILE_ATTRIBUTE_TEMPORARY) is
    // the user's file all the same, and is replaced as any other.
    if (!disk || IsScratchFile(path_)) {
        if (mode_ == FileMode::Create && disk && !::SetEndOfFile(Handle(handle_)))
            Fail(mode_, path_, ::GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(handle_), &info)) Fail(mode_, path_, ::GetLastError());
    if (info.nNumberOfLinks > 1) otherNames_ = info.nNumberOfLinks - 1;
    // A symbolic link keeps pointing to the file, which is replaced in its
    // folder: ReplaceFileW would put the copy in the link's place.
    std::wstring target = wide;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        target = FinalPath(handle_);
        if (target.empty()) Fail(mode_, path_, ::GetLastError());
    }
    target_ = Utf8FromWide(target);
    RemoveLeftCopies(target);
    OwnedHandle copy = MakeCopy(target, mode_, path_, true, tempPath_);
    lockHandle_ = std::move(handle_);
    handle_ = std::move(copy);
    if (mode_ == FileMode::Rewrite) {
        const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        const bool sparse = (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
        if (!sparse || !CopySparse(lockHandle_, handle_, size, path_))
            CopyRange(lockHandle_, handle_, 0, size, path_);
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
    return open.IsOpen() && ::GetFileType(Handle(open)) == FILE_TYPE_DISK &&
           NamesFile(LongPath(WideFromUtf8(path)), Handle(open));
}

void TFileStream::Commit() {
    if (::GetFileType(Handle(handle_)) == FILE_TYPE_DISK && !::FlushFileBuffers(Handle(handle_))) {
        FailWrite(path_);
    }
    if (target_.empty()) {
        committed_ = true; // written in place
        return;
    }
    const std::wstring target = WideFromUtf8(target_);
    if (createdTarget_) {
        // The copy takes the new file's name, unless a file of that name came
        // meanwhile, which is then left as it is; it stays open, so that the
        // new file stays closed to others until the stream goes.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        if (const DWORD error = NameNewFile(Handle(handle_), target); error != 0) {
            DeleteOnClose(handle_, true);
            Fail(mode_, path_, error);
        }
        tempPath_.clear();
    } else {
        // The copy must be closed for it to take the file's place, its
        // attributes and its security; the copy stays from here on. The file
        // itself stays open across the replace, so that no other writer gets
        // in between.
        if (!DeleteOnClose(handle_, false)) throw EWriteError(kStreamWriteError);
        handle_.Close();
        const std::wstring copy = WideFromUtf8(tempPath_);
        tempPath_.clear();
        PutCopyInPlace(target, copy, Handle(lockHandle_), mode_ == FileMode::Create, path_,
                       SystemReplaceCalls());
        // The new file stays closed to other writers until the stream goes,
        // as the old one was. The bytes are in place whatever happens here: a
        // file that cannot be opened again only goes without that guard.
        lockHandle_ = OwnedHandle(reinterpret_cast<std::intptr_t>(
            ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    }
    committed_ = true;
    // The new name reaches the disk with the file's own entry.
    const OwnedHandle& named = createdTarget_ ? handle_ : lockHandle_;
    if (named.IsOpen() && !::FlushFileBuffers(Handle(named))) {
        throw EWriteError("The file \"" + FullPath(path_) +
                          "\" holds its new content, but its folder could not be written to the disk. " +
                          TrimReason(Reason(::GetLastError())));
    }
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
