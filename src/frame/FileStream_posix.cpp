// File streams on POSIX systems: open(2) with flock(2) locks that stand for
// the sharing rules (a shared lock for an input, an exclusive one for an
// output, never waiting).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path), handle_(-1) {
    if (mode != FileMode::Input && IsReadOnlyFile(path)) Fail(mode, path, EACCES);

    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::Input:
        flags |= O_RDONLY;
        break;
    case FileMode::Create:
        flags |= O_RDWR | O_CREAT;
        break;
    case FileMode::OpenWrite:
        flags |= O_WRONLY;
        break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) Fail(mode, path, errno);

    auto failAndClose = [&](int error) {
        ::close(fd);
        Fail(mode, path, error);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) failAndClose(errno);
    if (S_ISDIR(info.st_mode)) failAndClose(EISDIR);
    const int lock = (mode == FileMode::Input ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fd, lock) != 0) failAndClose(errno);
    // Empty an existing file only once the lock is held, so that a file in use
    // keeps its content.
    if (mode == FileMode::Create && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) failAndClose(errno);
    handle_ = fd;
}

TFileStream::~TFileStream() {
    if (handle_ >= 0) ::close(Descriptor(handle_));
}

std::int64_t TFileStream::Size() const {
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0) throw EReadError(kStreamReadError);
    return info.st_size;
}

void TFileStream::SetPosition(std::int64_t pos) {
    if (::lseek(Descriptor(handle_), static_cast<off_t>(pos < 0 ? 0 : pos), SEEK_SET) < 0) {
        throw EReadError(kStreamReadError);
    }
}

void TFileStream::SeekToEnd() {
    if (::lseek(Descriptor(handle_), 0, SEEK_END) < 0) throw EWriteError(kStreamWriteError);
}

void TFileStream::ReadBuffer(std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(Descriptor(handle_), data, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EReadError(kStreamReadError);
        data += got;
        count -= static_cast<std::size_t>(got);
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
