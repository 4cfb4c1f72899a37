// File streams on POSIX systems: open(2) with flock(2) locks that stand for
// the sharing rules (a shared lock for an input, an exclusive one for an
// output, never waiting). A replaced file's new content is written into an
// unnamed file (O_TMPFILE) in the file's folder, which is given a name and
// renamed over the file only on commit, so that nothing of it is left behind
// if the process dies first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

std::string Reason(int error) {
    if (error == EWOULDBLOCK) return kFileInUseReason;
    return std::strerror(error);
}

[[noreturn]] void Fail(FileMode mode, const std::string& path, int error) {
    if (mode == FileMode::Create) throw EFCreateError(CreateFailedMessage(path, Reason(error)));
    throw EFOpenError(OpenFailedMessage(path, Reason(error)));
}

// A file without any write permission is read-only for this program, for the
// superuser as well: its content is the user's and is never replaced.
bool IsReadOnlyFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

void Close(std::intptr_t& handle) noexcept {
    if (handle >= 0) ::close(Descriptor(handle));
    handle = -1;
}

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a path names in the end, through every symbolic link.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
}

// A name for the new copy, hidden, next to the file it replaces.
std::string CopyName(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return Folder(target) + "/." + base + ".velmor-" + std::to_string(random() % 1'000'000'000'000ULL);
}

// Errors that say this folder takes no new file from us, while the file in it
// may still be written in place.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Errors that say the file system has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

void Copy(int from, int to) {
    std::array<std::uint8_t, 256 * 1024> chunk{};
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError(kStreamReadError);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) throw EWriteError(kStreamWriteError);
            done += put;
        }
    }
}

} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode)
    : path_(path), mode_(mode), handle_(-1), lockHandle_(-1) {
    if (mode != FileMode::Input && IsReadOnlyFile(path)) Fail(mode, path, EACCES);

    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::Input:
        flags |= O_RDONLY;
        break;
    case FileMode::Create:
    case FileMode::Rewrite:
        flags |= O_RDWR;
        break;
    case FileMode::OpenWrite:
        flags |= O_WRONLY;
        break;
    }
    int fd = -1;
    if (mode == FileMode::Create) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        createdTarget_ = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
    } else {
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) Fail(mode, path, errno);
    handle_ = fd;

    // Every failure from here on closes what is open (and removes a file
    // that was made) before it goes on.
    auto fail = [&](int error) {
        DiscardOutput();
        Close(handle_);
        Close(lockHandle_);
        Fail(mode, path, error);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail(errno);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    const bool regular = S_ISREG(info.st_mode);
    // Pipes and devices are not locked: they have no content to protect.
    if (regular && ::flock(fd, (mode == FileMode::Input ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) fail(errno);

    if (mode == FileMode::Input) {
        streamed_ = !regular;
        return;
    }
    if (mode == FileMode::OpenWrite) {
        if (regular) rollbackLength_ = info.st_size;
        return;
    }

    // Create and Rewrite: a new copy next to the file, unless the file is a
    // device or a pipe, or has no name (an unnamed file reached through
    // /proc/self/fd), which are written in place.
    auto writeInPlace = [&] {
        if (mode == FileMode::Create && regular && ::ftruncate(fd, 0) != 0) fail(errno);
    };
    if (!regular || info.st_nlink == 0) {
        writeInPlace();
        return;
    }

    target_ = createdTarget_ ? path : RealPath(path);
#ifdef O_TMPFILE
    int copy = ::open(Folder(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    int copy = -1;
    errno = EOPNOTSUPP;
#endif
    if (copy < 0 && NoUnnamedFiles(errno)) {
        // A named copy, removed again unless it is committed.
        for (int attempt = 0; attempt < 100 && copy < 0; ++attempt) {
            const std::string name = CopyName(target_);
            copy = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (copy >= 0) tempPath_ = name;
            if (copy < 0 && errno != EEXIST) break;
        }
    }
    if (copy < 0) {
        if (FolderRefuses(errno)) {
            writeInPlace();
            return;
        }
        fail(errno);
    }
    // The copy takes the file's owner and permissions; where it cannot have
    // the owner, the file is written in place so that it keeps it.
    if ((::fchown(copy, info.st_uid, info.st_gid) != 0 &&
         (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) ||
        ::fchmod(copy, info.st_mode & 07777) != 0) {
        ::close(copy);
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        tempPath_.clear();
        writeInPlace();
        return;
    }
    lockHandle_ = handle_;
    handle_ = copy;
    // The new file is locked as well, so that it stays closed to others
    // from the moment it takes the file's place until the stream closes.
    if (::flock(copy, LOCK_EX | LOCK_NB) != 0) fail(errno);
    if (mode == FileMode::Rewrite) {
        try {
            Copy(Descriptor(lockHandle_), copy);
        } catch (...) {
            DiscardOutput();
            Close(handle_);
            Close(lockHandle_);
            throw;
        }
        if (::lseek(copy, 0, SEEK_SET) < 0) fail(errno);
    }
}

TFileStream::~TFileStream() {
    if (!committed_) DiscardOutput();
    Close(handle_);
    Close(lockHandle_);
}

void TFileStream::DiscardOutput() noexcept {
    if (mode_ == FileMode::Input) return;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_ >= 0) {
        // An append that did not finish: the file gets its old length back.
        [[maybe_unused]] const int ignored = ::ftruncate(Descriptor(handle_), rollbackLength_);
    }
    if (createdTarget_) {
        // The file that this stream made, if it is still the one of that name.
        const int fd = Descriptor(lockHandle_ >= 0 ? lockHandle_ : handle_);
        struct stat made {};
        struct stat named {};
        if (fd >= 0 && ::fstat(fd, &made) == 0 && ::stat(path_.c_str(), &named) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
            ::unlink(path_.c_str());
        }
        createdTarget_ = false;
    }
}

void TFileStream::Commit() {
    const int fd = Descriptor(handle_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw EWriteError(kStreamWriteError);
    if (S_ISREG(info.st_mode) && ::fsync(fd) != 0) throw EWriteError(kStreamWriteError);
    if (lockHandle_ >= 0) {
        auto failReplace = [&](int error) {
            if (mode_ == FileMode::Create) throw EFCreateError(CreateFailedMessage(path_, Reason(error)));
            throw EFOpenError(OpenFailedMessage(path_, Reason(error)));
        };
        std::string name = tempPath_;
        if (name.empty()) {
            // Give the unnamed copy a name next to the file.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            for (int attempt = 0;; ++attempt) {
                name = CopyName(target_);
                if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
                    ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    break;
                }
                if (errno != EEXIST || attempt == 100) failReplace(errno);
            }
            tempPath_ = name;
        }
        if (::rename(name.c_str(), target_.c_str()) != 0) failReplace(errno);
        tempPath_.clear();
        // The rename itself reaches the disk with the folder.
        const int folder = ::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = folder >= 0 && ::fsync(folder) == 0;
        if (folder >= 0) ::close(folder);
        committed_ = true;
        if (!synced) throw EWriteError(kStreamWriteError);
    }
    committed_ = true;
}

std::int64_t TFileStream::Size() {
    if (streamed_) return StreamedSize();
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0) throw EReadError(kStreamReadError);
    return info.st_size;
}

std::int64_t TFileStream::Remaining(std::int64_t limit) {
    if (streamed_) return StreamedRemaining(limit);
    const off_t at = ::lseek(Descriptor(handle_), 0, SEEK_CUR);
    if (at < 0) throw EReadError(kStreamReadError);
    const std::int64_t left = Size() - at;
    return left < limit ? left : limit;
}

void TFileStream::SetPosition(std::int64_t pos) {
    if (streamed_) return StreamedSetPosition(pos);
    if (::lseek(Descriptor(handle_), static_cast<off_t>(pos < 0 ? 0 : pos), SEEK_SET) < 0) {
        throw EReadError(kStreamReadError);
    }
}

void TFileStream::SeekToEnd() {
    if (::lseek(Descriptor(handle_), 0, SEEK_END) < 0) throw EWriteError(kStreamWriteError);
}

std::size_t TFileStream::ReadSome(std::uint8_t* data, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(Descriptor(handle_), data, count < SSIZE_MAX ? count : SSIZE_MAX);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError(kStreamReadError);
        return static_cast<std::size_t>(got);
    }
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
        const ssize_t put = ::write(Descriptor(handle_), data, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw EWriteError(kStreamWriteError);
        data += put;
        count -= static_cast<std::size_t>(put);
    }
}

} // namespace velmor::frame
