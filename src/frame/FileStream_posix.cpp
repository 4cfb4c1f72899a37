// File streams on POSIX systems: open(2) with flock(2) locks that stand for
// the sharing rules (a shared lock for an input, an exclusive one for an
// output, never waiting).
//
// A file's new content is written into a new copy in its folder (see
// ReplacementCopy_posix.h), which takes the file's name only on commit:
// linked under the name for a new file, renamed over the old one otherwise.
// An existing file is never written where it is: where no copy can be made
// next to it with the file's owner, group and extended attributes (see
// FileMetadata_posix.h), the stream refuses it before anything changes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frame/FileCopy_posix.h"
#include "frame/FileMessages.h"
#include "frame/FileMetadata_posix.h"
#include "frame/FilePaths_posix.h"
#include "frame/FileStream.h"
#include "frame/ReplacementCopy_posix.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// Times a stream opens a file again when another program renamed a new file
// over it between the open and the lock.
constexpr int kOpenAttempts = 5;

[[noreturn]] void Fail(FileMode mode, const std::string& path, int error) {
    ThrowOpenFailure(mode, path, Reason(error));
}

// A file without any write permission is read-only for this program, for the
// superuser as well: its content is the user's and is never replaced.
bool IsReadOnlyFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

int Fd(const OwnedHandle& handle) { return static_cast<int>(handle.Get()); }

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while path names the file open as fd.
bool StillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

// An output that follows no link at its name finds one there.
constexpr const char* kLinkNotFollowedReason = "It is a symbolic link, which this output does not follow";

std::string DanglingLinkReason(const std::string& target) {
    return "It is a symbolic link to \"" + target + "\", which does not exist";
}

// Why an output that names a descriptor of this process is not written.
std::string DescriptorRefusedReason(int fd, const std::string& why) {
    return "It names the open descriptor " + std::to_string(fd) + ", " + why +
           "; give - to write to standard output, or the file's own name";
}

int OpenFlags(FileMode mode) {
    switch (mode) {
    case FileMode::Input:
        return O_RDONLY | O_CLOEXEC;
    case FileMode::OpenWrite:
        return O_WRONLY | O_CLOEXEC;
    case FileMode::Create:
    case FileMode::Rewrite:
        break;
    }
    return O_RDWR | O_CLOEXEC;
}

// The file of that name, open and locked (a regular file), and still the one
// of that name: another program may have renamed a new file over it between
// the open and the lock. None when Create finds no file. followLink: false
// refuses a symbolic link at the name. The messages give shown.
OwnedHandle OpenLocked(const std::string& path, const std::string& shown, FileMode mode, bool followLink,
                       struct stat& info) {
    for (int attempt = 0;; ++attempt) {
        OwnedHandle file(::open(path.c_str(), OpenFlags(mode) | (followLink ? 0 : O_NOFOLLOW)));
        if (!file.IsOpen() && errno == ELOOP && !followLink)
            ThrowOpenFailure(mode, shown, kLinkNotFollowedReason);
        if (!file.IsOpen() && errno == ENOENT && mode == FileMode::Create) {
            // A link to no file is not made a file here: it says so.
            std::string target;
            if (FollowLinks(path, target) == ENOENT && target != path) {
                ThrowOpenFailure(mode, shown, DanglingLinkReason(target));
            }
            return file;
        }
        if (!file.IsOpen()) Fail(mode, shown, errno);
        if (::fstat(Fd(file), &info) != 0) Fail(mode, shown, errno);
        if (S_ISDIR(info.st_mode)) Fail(mode, shown, EISDIR);
        // Pipes and devices are not locked: they have no content to protect.
        if (!S_ISREG(info.st_mode)) return file;
        if (::flock(Fd(file), (mode == FileMode::Input ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            Fail(mode, shown, errno);
        }
        if (mode == FileMode::Input || info.st_nlink == 0 || StillNamed(Fd(file), path)) return file;
        if (attempt + 1 == kOpenAttempts) ThrowOpenFailure(mode, shown, kFileReplacedReason);
    }
}

// Errors of a folder's sync that say only that the file system does not sync
// folders.
bool SyncNotNeeded(int error) { return error == EINVAL || error == EROFS || error == EOPNOTSUPP; }

// A write that failed, or took nothing (a full disk), in the file path.
[[noreturn]] void FailWrite(const std::string& path, ssize_t put) {
    throw EWriteError(WriteFailedMessage(path, Reason(put < 0 ? errno : ENOSPC)));
}

// Copies the content of from into the empty file to: its blocks shared
// where the file system can, otherwise inside the kernel, holes kept; a
// failure names the file path.
void CopyContent(int from, int to, const std::string& path) {
    struct stat info {};
    if (::fstat(from, &info) != 0) throw EReadError(kStreamReadError);
    if (!CloneContent(from, to)) CopyRange(from, 0, info.st_size, to, 0, path);
}

} // namespace

bool TFileStream::OpenDescriptor(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail(mode_, shown_, errno);
    // A pipe, a terminal or a device takes the bytes where it is opened again.
    if (!S_ISREG(info.st_mode)) return false;
    if (info.st_nlink == 0) {
        ThrowOpenFailure(mode_, shown_, DescriptorRefusedReason(fd, "a file that has no name any more"));
    }
    // Descriptors 0 to 2 come from the caller (velmor-rle ... /dev/stdout >
    // F): written through, as a filter writes them, at their position (the
    // end of the file when the caller appends), and cut back when the
    // command fails. A replaced file would leave the caller's descriptor on
    // the old one, and bytes that other commands wrote through it lost.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const bool atEnd = (flags & O_APPEND) != 0 || ::lseek(fd, 0, SEEK_CUR) == info.st_size;
    if (fd > 2 || mode_ == FileMode::Rewrite) {
        ThrowOpenFailure(mode_, shown_,
                         DescriptorRefusedReason(fd, "which is written only as standard output"));
    }
    if (!writable)
        ThrowOpenFailure(mode_, shown_, DescriptorRefusedReason(fd, "which is not open for writing"));
    if (!atEnd) {
        ThrowOpenFailure(
            mode_, shown_,
            DescriptorRefusedReason(fd, "whose position lies inside its file, which it would write over"));
    }
    handle_ = OwnedHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!handle_.IsOpen()) Fail(mode_, shown_, errno);
    rollbackLength_ = info.st_size;
    return true;
}

void TFileStream::Open() {
    if (mode_ != FileMode::Input && IsReadOnlyFile(path_)) Fail(mode_, shown_, EACCES);
    if (mode_ != FileMode::Input && followLink_ && !IsScratchFile(path_)) {
        if (const int fd = NamedDescriptor(path_); fd >= 0 && OpenDescriptor(fd)) return;
    }
    struct stat info {};
    handle_ = OpenLocked(path_, shown_, mode_, followLink_, info);
    createdTarget_ = !handle_.IsOpen();
    const bool regular = createdTarget_ || S_ISREG(info.st_mode);
    if (mode_ == FileMode::Input) {
        streamed_ = !regular;
        return;
    }
    if (mode_ == FileMode::OpenWrite) {
        if (regular) rollbackLength_ = info.st_size;
        return;
    }

    // Create and Rewrite: a device or a pipe, or the program's own scratch
    // file (unnamed, reached through /proc/self/fd), is written where it is;
    // another file without a name is refused.
    if (!createdTarget_ && (!regular || info.st_nlink == 0)) {
        if (regular && !IsScratchFile(path_))
            ThrowOpenFailure(mode_, shown_, "The file has no name any more");
        if (mode_ == FileMode::Create && regular && ::ftruncate(Fd(handle_), 0) != 0)
            Fail(mode_, shown_, errno);
        return;
    }
    otherNames_ = createdTarget_ ? 0 : static_cast<std::uint32_t>(info.st_nlink - 1);

    // The name to replace: a symbolic link's target, which must be the file
    // that is locked (a link that cannot be followed fails here, before the
    // link itself could be replaced).
    target_ = path_;
    if (!createdTarget_) {
        if (followLink_) {
            if (const int error = FollowLinks(path_, target_); error != 0) Fail(mode_, shown_, error);
        }
        if (!StillNamed(Fd(handle_), target_)) ThrowOpenFailure(mode_, shown_, kFileReplacedReason);
    }
    // The folder is opened now, so that nothing about it can fail once the
    // file is replaced; a folder that may not be read is not synced.
    folderHandle_ = OwnedHandle(::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    // A new file starts with the permissions that the user's umask and the
    // folder give; a copy of an existing one gets the file's below.
    OwnedHandle copy(MakeCopy(target_, createdTarget_ ? 0666 : 0600, tempPath_));
    if (!copy.IsOpen()) {
        // A folder that takes no new file: an existing file in it might be
        // written where it is, but a failure on the way would leave it
        // half-written. It is refused.
        const int error = errno;
        if (!createdTarget_ && (error == EACCES || error == EPERM || error == EROFS)) {
            ThrowOpenFailure(mode_, shown_, FolderRefusedReason(error));
        }
        Fail(mode_, shown_, error);
    }
    // Copies are left behind where they have names: on a file system
    // without unnamed files, and, for a file that is replaced, between the
    // copy's link and its rename at the commit (a run killed there). Only
    // then is the folder looked through for them, which costs a read of the
    // folder: a new file on a file system with unnamed files (the many block
    // files of an extract) is linked under its own name and leaves none.
    if (!tempPath_.empty() || !createdTarget_)
        RemoveLeftCopies(target_, createdTarget_ ? ::geteuid() : info.st_uid);
    lockHandle_ = std::move(handle_);
    handle_ = std::move(copy);
    // The new file is locked as well, so that it stays closed to others
    // from the moment it takes the file's name until the stream closes.
    if (::flock(Fd(handle_), LOCK_EX | LOCK_NB) != 0) Fail(mode_, shown_, errno);
    if (createdTarget_) return;

    if (const std::string refused = TakeMetadata(Fd(lockHandle_), info, Fd(handle_)); !refused.empty()) {
        ThrowOpenFailure(mode_, shown_, refused);
    }
    if (mode_ == FileMode::Rewrite) CopyContent(Fd(lockHandle_), Fd(handle_), shown_);
}

void TFileStream::DiscardOutput() noexcept {
    if (mode_ == FileMode::Input) return;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_.IsOpen()) {
        // An append that did not finish: the file gets its old length back.
        [[maybe_unused]] const int ignored = ::ftruncate(Fd(handle_), rollbackLength_);
    }
}

bool TFileStream::IsSameFile(const std::string& path) const {
    struct stat open {};
    struct stat named {};
    const OwnedHandle& file = lockHandle_.IsOpen() ? lockHandle_ : handle_;
    return file.IsOpen() && ::fstat(Fd(file), &open) == 0 && S_ISREG(open.st_mode) &&
           ::stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

void TFileStream::Commit() { CommitOutput(true); }

void TFileStream::CommitFlushed() { CommitOutput(false); }

bool TFileStream::FlushFileSystem() {
    const int fd = Fd(handle_);
#ifdef __linux__
    if (::syncfs(fd) == 0) return true;
#endif
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && ::fsync(fd) != 0)) FailWrite(shown_, -1);
    if (folderHandle_.IsOpen() && ::fsync(Fd(folderHandle_)) != 0 && !SyncNotNeeded(errno))
        FailWrite(shown_, -1);
    return false;
}

void TFileStream::CommitOutput(bool flush) {
    const int fd = Fd(handle_);
    if (!target_.empty() && !createdTarget_) {
        // The copy's owner, attributes and permissions once more, now that
        // its content is whole: a write takes the setuid and setgid bits and
        // the file capabilities away.
        struct stat old {};
        if (::fstat(Fd(lockHandle_), &old) != 0) FailWrite(shown_, -1);
        if (const std::string refused = TakeMetadata(Fd(lockHandle_), old, fd); !refused.empty()) {
            DiscardOutput();
            ThrowOpenFailure(mode_, shown_, refused);
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (flush && S_ISREG(info.st_mode) && ::fsync(fd) != 0))
        FailWrite(shown_, -1);
    if (target_.empty()) {
        committed_ = true;
        return;
    }
    auto failReplace = [&](const std::string& reason) {
        DiscardOutput();
        ThrowOpenFailure(mode_, shown_, reason);
    };
    if (createdTarget_) {
        // A new file: the copy takes the name unless a file of that name
        // came meanwhile, which is then left as it is.
        const int error =
            tempPath_.empty() ? LinkCopy(fd, target_) : RenameCopyToFreeName(tempPath_, target_);
        if (error != 0) failReplace(Reason(error));
    } else {
        if (tempPath_.empty()) {
            if (const int error = NameCopy(fd, target_, tempPath_); error != 0) failReplace(Reason(error));
        }
        // The file that was locked must still be the one of that name.
        if (!StillNamed(Fd(lockHandle_), target_)) failReplace(kFileReplacedReason);
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) failReplace(Reason(errno));
    }
    tempPath_.clear();
    committed_ = true;
    // The new name reaches the disk with its folder. The file holds its new
    // content whatever happens here.
    if (flush && folderHandle_.IsOpen() && ::fsync(Fd(folderHandle_)) != 0 && !SyncNotNeeded(errno)) {
        throw EWriteError("The file \"" + FullPath(shown_) +
                          "\" holds its new content, but its folder could not be written to the disk. " +
                          TrimReason(Reason(errno)));
    }
}

std::int64_t TFileStream::FileLength() {
    struct stat info {};
    if (::fstat(Fd(handle_), &info) != 0) throw EReadError(kStreamReadError);
    return info.st_size;
}

std::int64_t TFileStream::Tell() {
    const off_t at = ::lseek(Fd(handle_), 0, SEEK_CUR);
    if (at < 0) throw EReadError(kStreamReadError);
    return at;
}

void TFileStream::Seek(std::int64_t pos) {
    if (::lseek(Fd(handle_), static_cast<off_t>(pos), SEEK_SET) < 0) throw EReadError(kStreamReadError);
}

void TFileStream::SeekToEnd() {
    if (::lseek(Fd(handle_), 0, SEEK_END) < 0) throw EWriteError(kStreamWriteError);
}

std::size_t TFileStream::ReadSome(std::uint8_t* data, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(Fd(handle_), data, std::min<std::size_t>(count, SSIZE_MAX));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError(kStreamReadError);
        return static_cast<std::size_t>(got);
    }
}

std::size_t TFileStream::WriteSome(const std::uint8_t* data, std::size_t count) {
    for (;;) {
        const ssize_t put = ::write(Fd(handle_), data, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) FailWrite(shown_, put);
        return static_cast<std::size_t>(put);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace velmor::frame
