/*
 * Reaches block files and their folder on POSIX systems by opening one name at a time, relative to
 * the descriptor of the folder before it, because O_NOFOLLOW guards only the last name of a path.
 * ReadBlockFile returns a link or a wrong kind as its result and throws for other failures, while
 * HeldBlockFolder throws for both, makes missing folders and keeps the last one open for PathOf.
 * IdentityOf does follow links, so that different names of one file give the same device and
 * inode.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/ProjectPaths.h"
#include "frame/FileMessages.h"
#include "frame/FileMetadata_posix.h"
#include "frame/FileStream.h"
#include "frame/OwnedHandle.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"

namespace velmor::cli {

namespace {

PathKind KindOfMode(mode_t mode) {
    if (S_ISLNK(mode)) return PathKind::Link;
    if (S_ISDIR(mode)) return PathKind::Folder;
    if (S_ISREG(mode)) return PathKind::Regular;
    return PathKind::Other;
}

// The name in the folder dir as it is, a link not followed.
PathKind KindAt(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return PathKind::Missing;
    return KindOfMode(st.st_mode);
}

[[noreturn]] void FailFolder(const std::filesystem::path& path, const std::string& reason) {
    throw EFOpenError("Cannot open folder \"" + frame::FullPath(frame::Utf8FromPath(path)) + "\". " + reason);
}

[[noreturn]] void FailOpen(const std::string& shown, int error) {
    throw EFOpenError(frame::OpenFailedMessage(shown, frame::Reason(error)));
}

int Fd(const frame::OwnedHandle& handle) { return static_cast<int>(handle.Get()); }

} // namespace

PathKind KindOf(const std::filesystem::path& path) {
    struct stat st {};
    // Any failure of lstat counts as Missing, not only a name that does not exist.
    if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
    return KindOfMode(st.st_mode);
}

BlockFileRead ReadBlockFile(const std::filesystem::path& base, const std::vector<std::string>& folderNames,
                            const std::string& name, const std::string& shown) {
    BlockFileRead read;
    frame::OwnedHandle dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) FailOpen(frame::Utf8FromPath(base), errno);
    std::filesystem::path walked = base;
    for (const std::string& part : folderNames) {
        walked /= frame::PathFromUtf8(part);
        frame::OwnedHandle next(
            ::openat(Fd(dir), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsOpen()) {
            // errno is kept at once, since the calls below can change it. ENOENT, ELOOP and
            // ENOTDIR tell what the path is and are returned as a kind; others, such as no
            // permission, throw.
            const int error = errno;
            if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                FailOpen(frame::Utf8FromPath(walked), error);
            // With O_DIRECTORY and O_NOFOLLOW together the error does not reliably tell a link
            // from a plain file, so the name itself is looked at, in the parent that dir still
            // holds.
            read.kind = error == ENOENT ? PathKind::Missing : KindAt(Fd(dir), part);
            if (read.kind == PathKind::Folder) read.kind = PathKind::Other; // changed meanwhile
            return read;
        }
        dir = std::move(next);
        ++read.folders;
    }
    // A FIFO or a device is not opened at all: told by what it is.
    read.kind = KindAt(Fd(dir), name);
    if (read.kind != PathKind::Regular) return read;
    // The name can change between the look and this open: O_NOFOLLOW then refuses a link, and
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    frame::OwnedHandle file(
        ::openat(Fd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        if (error == ENOENT) {
            read.kind = PathKind::Missing;
            return read;
        }
        if (error == ELOOP) {
            read.kind = PathKind::Link; // a link put in its place meanwhile
            return read;
        }
        FailOpen(shown, error);
    }
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) FailOpen(shown, errno);
    // The kind is taken again from the open descriptor, which a later change of the name cannot
    // alter.
    read.kind = KindOfMode(st.st_mode);
    if (read.kind != PathKind::Regular) return read;
    // Others may read it meanwhile, not write it, as with any input.
    if (::flock(Fd(file), LOCK_SH | LOCK_NB) != 0) FailOpen(shown, errno);
    read.identity =
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // The size from fstat fixes how much is read. An empty file gives bytes that are present but
    // empty, while those of a missing file stay absent.
    ByteArray bytes(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    // pread may give less than asked: of 10 bytes, 6 may come first, and the next call asks for 4
    // at offset 6. Getting 0 before the end means the file became shorter, which is an error.
    while (have < bytes.size()) {
        const ssize_t got =
            ::pread(Fd(file), bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EReadError(frame::kStreamReadError);
        have += static_cast<std::size_t>(got);
    }
    read.bytes = std::move(bytes);
    return read;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

HeldBlockFolder::HeldBlockFolder(const std::filesystem::path& base,
                                 const std::vector<std::string>& folderNames,
                                 std::vector<std::filesystem::path>& made)
    : path_(base), handle_(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!handle_.IsOpen()) FailOpen(frame::Utf8FromPath(base), errno);
    for (const std::string& part : folderNames) {
        path_ /= frame::PathFromUtf8(part);
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        frame::OwnedHandle next(::openat(Fd(handle_), part.c_str(), kFlags));
        if (!next.IsOpen() && errno == ENOENT) {
            // EEXIST is let through because the name may have appeared since the first open; the
            // second open decides whether it is a folder.
            if (::mkdirat(Fd(handle_), part.c_str(), 0777) != 0 && errno != EEXIST) {
                throw EFCreateError("Cannot create folder \"" + frame::FullPath(frame::Utf8FromPath(path_)) +
                                    "\". " + frame::Reason(errno));
            }
            made.push_back(path_);
            next = frame::OwnedHandle(::openat(Fd(handle_), part.c_str(), kFlags));
        }
        if (!next.IsOpen()) {
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR) {
                FailFolder(path_, KindAt(Fd(handle_), part) == PathKind::Link
                                      ? "It is a symbolic link, which the project does not follow"
                                      : "It is not a folder");
            }
            FailOpen(frame::Utf8FromPath(path_), error);
        }
        // handle_ moves on only now, so the calls above work in the parent folder. After the loop
        // it holds the block folder, or base when there are no names.
        handle_ = std::move(next);
    }
}

std::string HeldBlockFolder::PathOf(const std::string& name) const {
    // Looked up once and kept for the whole process.
    static const bool descriptors = ::access("/proc/self/fd", X_OK) == 0;
    if (!descriptors) return frame::Utf8FromPath(path_ / frame::PathFromUtf8(name));
    // With descriptor 7 and the name map.bin this gives /proc/self/fd/7/map.bin. The number stands
    // for this folder only while the object lives, so the result must not be used after that.
    return "/proc/self/fd/" + std::to_string(handle_.Get()) + "/" + name;
}

} // namespace velmor::cli
