// Copies between files on POSIX systems, and the streams' copies on them.
#include "frame/FileCopy_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include "frame/FileMessages.h"
#include "frame/FileMetadata_posix.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// The piece of a copy through memory.
constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void FailWrite(const std::string& path, int error) {
    throw EWriteError(WriteFailedMessage(path, Reason(error)));
}

bool IsRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Errors of copy_file_range that say only that it cannot copy between these
// files: the copy then goes through memory.
bool CopyNotOffered(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

// Copies count bytes from offset of from to at of to through memory; at < 0:
// in order at to's position.
void CopyThroughMemory(int from, std::int64_t offset, std::int64_t count, int to, std::int64_t at,
                       const std::string& path) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk)));
    while (count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk));
        const ssize_t got = ::pread(from, chunk.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EReadError(kStreamReadError);
        for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
            const std::size_t left = static_cast<std::size_t>(got) - done;
            const ssize_t put = at < 0 ? ::write(to, chunk.data() + done, left)
                                       : ::pwrite(to, chunk.data() + done, left, static_cast<off_t>(at));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) FailWrite(path, put < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(put);
            if (at >= 0) at += put;
        }
        offset += got;
        count -= got;
    }
}

// Copies a stretch that holds data between regular files: inside the kernel
// while it takes the copy, through memory from where it stops.
void CopyData(int from, std::int64_t offset, std::int64_t count, int to, std::int64_t at,
              const std::string& path, bool& kernel) {
#ifdef __linux__
    while (kernel && count > 0) {
        auto in = static_cast<off_t>(offset);
        auto out = static_cast<off_t>(at);
        const ssize_t put = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(count), 0);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && !CopyNotOffered(errno)) {
            if (errno == EIO) throw EReadError(kStreamReadError);
            FailWrite(path, errno);
        }
        if (put <= 0) {
            kernel = false; // not offered here, or the source ended early: through memory
            break;
        }
        offset += put;
        at += put;
        count -= put;
    }
#else
    kernel = false;
#endif
    if (count > 0) CopyThroughMemory(from, offset, count, to, at, path);
}

} // namespace

bool CloneContent(int from, int to) {
#if defined(__linux__) && defined(FICLONE)
    return ::ioctl(to, FICLONE, from) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

void CopyRange(int from, std::int64_t offset, std::int64_t count, int to, std::int64_t at,
               const std::string& path) {
    if (count <= 0) return;
    if (!IsRegular(to)) return CopyThroughMemory(from, offset, count, to, -1, path);
    const std::int64_t end = offset + count;
    const std::int64_t shift = at - offset;
    bool kernel = true;
    for (std::int64_t pos = offset; pos < end;) {
        // The next stretch that holds data, and the hole after it; a system
        // that knows no holes gives the whole file as data.
        off_t data = ::lseek(from, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break; // a hole up to the end
        if (data < 0) data = static_cast<off_t>(pos);
        if (data >= end) break;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end) hole = static_cast<off_t>(end);
        CopyData(from, data, hole - data, to, data + shift, path, kernel);
        pos = hole;
    }
    // A hole at the end: the length says it.
    struct stat info {};
    if (::fstat(to, &info) != 0) FailWrite(path, errno);
    if (info.st_size < at + count && ::ftruncate(to, static_cast<off_t>(at + count)) != 0)
        FailWrite(path, errno);
}

bool TFileStream::CloneFrom(TFileStream& source) {
    if (!CloneContent(static_cast<int>(source.handle_.Get()), static_cast<int>(handle_.Get()))) return false;
    SeekToEnd();
    return true;
}

std::int64_t TFileStream::HoleAt(std::int64_t pos) {
    const int fd = static_cast<int>(handle_.Get());
    const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (data >= 0) return data - pos;
    if (errno != ENXIO) return 0;
    // A hole up to the end.
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size > pos ? info.st_size - pos : 0;
}

void TFileStream::CopyFrom(TFileStream& source, std::int64_t offset, std::int64_t count) {
    const int to = static_cast<int>(handle_.Get());
    const bool regular = IsRegular(to);
    const std::int64_t at = regular ? Tell() : -1;
    CopyRange(static_cast<int>(source.handle_.Get()), offset, count, to, at, shown_);
    if (regular) Seek(at + count);
}

} // namespace velmor::frame
