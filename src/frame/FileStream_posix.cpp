// File streams on POSIX systems: open(2) with flock(2) locks that stand for
// the sharing rules (a shared lock for an input, an exclusive one for an
// output, never waiting).
//
// A file's new content is written into a new file in its folder, unnamed
// (O_TMPFILE) where the file system has them, and takes the file's name only
// on commit: linked under the name for a new file, renamed over the old one
// otherwise. A process that dies first leaves nothing behind, or, where
// there are no unnamed files, a copy ".NAME.velmor-PID-N" that the next
// stream on the same file removes. An existing file is never written where
// it is: where no copy can be made next to it with the file's owner, group
// and extended attributes, the stream refuses it before anything changes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// Times a stream opens a file again when another program renamed a new file
// over it between the open and the lock.
constexpr int kOpenAttempts = 5;
// Room that the copy names take beyond the file's own name: "." and
// ".velmor-" with a process id and a number of up to 10 digits each.
constexpr std::size_t kCopyNameRoom = 1 + 8 + 10 + 1 + 10;

std::string Reason(int error) {
    if (error == EWOULDBLOCK) return kFileInUseReason;
    return std::strerror(error);
}

[[noreturn]] void FailWith(FileMode mode, const std::string& path, const std::string& reason) {
    if (mode == FileMode::Create) throw EFCreateError(CreateFailedMessage(path, reason));
    throw EFOpenError(OpenFailedMessage(path, reason));
}

[[noreturn]] void Fail(FileMode mode, const std::string& path, int error) {
    FailWith(mode, path, Reason(error));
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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while path names the file open as fd.
bool StillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a path names in the end, through every symbolic link.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
}

// The start of the names of the copies of target: ".NAME.velmor-". A name
// too long for its copies' names to fit the folder's limit is cut (at a
// character's start) and given a hash of the whole name.
std::string CopyStem(const std::string& target) {
    const std::string base = BaseName(target);
    const long max = ::pathconf(Folder(target).c_str(), _PC_NAME_MAX);
    const std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : 255;
    const std::size_t room = limit > kCopyNameRoom + 24 ? limit - kCopyNameRoom : 24;
    if (base.size() <= room) return "." + base + ".velmor-";
    std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a
    for (const char c : base) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
    std::size_t keep = room - 17;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about a literal
    // put before a temporary string in an optimised build.
    std::string stem(".");
    stem.append(base, 0, keep).append("~").append(hex.data()).append(".velmor-");
    return stem;
}

// A name for a new copy of target, hidden, next to it.
std::string CopyName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return Folder(target) + "/" + CopyStem(target) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++ % 1'000'000'000U);
}

// Removes the copies of target that runs of this program left when they
// were killed on a file system without unnamed files: named for target,
// owned by this user or by target's owner, of a process that is gone, and
// held open by none. A folder that cannot be listed is left as it is.
void RemoveLeftCopies(const std::string& target, uid_t owner) {
    const std::string stem = CopyStem(target);
    DIR* dir = ::opendir(Folder(target).c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem.size(), stem) != 0) continue;
        const std::string tail = name.substr(stem.size());
        const auto dash = tail.find('-');
        const auto digits = [](const std::string& s) {
            return !s.empty() && s.size() <= 10 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)))
            continue;
        const long long pid = std::stoll(tail.substr(0, dash));
        if (pid <= 0 || pid > INT_MAX || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
            (info.st_uid == ::geteuid() || info.st_uid == owner) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// The names of a file's extended attributes (its POSIX ACL included); none
// where the file system has none.
std::vector<std::string> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return {};
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got <= 0) return {};
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::string name(list.c_str() + at);
            at += name.size() + 1;
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }
}

// An attribute's value, or nothing when the file has none of that name.
std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
}

// Gives the copy exactly the file's extended attributes: those it has, with
// their values, and none that the copy took from its folder (a default ACL)
// and the file does not have. The system's security labels, which every new
// file gets, are left to the system. Returns 0, or the error and the
// attribute's name.
int CopyAttributes(int from, int to, std::string& failed) {
    const std::vector<std::string> names = AttributeNames(from);
    for (const std::string& name : names) {
        const std::optional<std::string> value = AttributeValue(from, name);
        if (!value || AttributeValue(to, name) == value) continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
            failed = name;
            return errno;
        }
    }
    for (const std::string& name : AttributeNames(to)) {
        if (name.rfind("security.", 0) == 0 || std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
            failed = name;
            return errno;
        }
    }
    return 0;
}

// A name in double quotes (appended, for the same GCC 12 warning as above).
std::string Quoted(const char* name) {
    std::string quoted("\"");
    quoted.append(name).append("\"");
    return quoted;
}

std::string UserName(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? Quoted(user->pw_name) : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g != nullptr ? Quoted(g->gr_name) : std::to_string(gid);
}

// What a refused target is told: why, and what to do instead.
constexpr const char* kOnlyWhole = ", and the file is only ever replaced by a whole new copy";

std::string FolderRefusedReason(int error) {
    return "Its folder takes no new file (" + Reason(error) + ")" + kOnlyWhole +
           "; make the folder writable, or write to a file in another folder";
}

std::string OwnerRefusedReason(const struct stat& info, int error) {
    return "A new copy cannot be given the file's owner " + UserName(info.st_uid) + " and group " +
           GroupName(info.st_gid) + " (" + Reason(error) + ")" + kOnlyWhole +
           "; ask its owner to write it, or write to a file of your own";
}

std::string ModeRefusedReason(const struct stat& info, int error) {
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "A new copy cannot be given the file's permissions " + std::string(mode.data()) + " (" +
           Reason(error) + ")" + kOnlyWhole + "; write to a file of your own";
}

std::string AttributeRefusedReason(const std::string& name, int error) {
    return "A new copy cannot be given the file's extended attribute \"" + name + "\" (" + Reason(error) +
           ")" + kOnlyWhole + "; write to a file of your own";
}

// Errors that say the file system has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Errors of a folder's sync that say only that the file system does not sync
// folders.
bool SyncNotNeeded(int error) { return error == EINVAL || error == EROFS || error == EOPNOTSUPP; }

void WriteAll(int to, const std::uint8_t* data, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t put = ::pwrite(to, data, count, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw EWriteError(kStreamWriteError);
        data += put;
        count -= static_cast<std::size_t>(put);
        at += put;
    }
}

// Copies the content of from into the empty file to, keeping its holes.
void CopyContent(int from, int to) {
    struct stat info {};
    if (::fstat(from, &info) != 0) throw EReadError(kStreamReadError);
    std::vector<std::uint8_t> chunk(256 * 1024);
    for (off_t at = 0; at < info.st_size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break; // a hole up to the end
        if (data < 0) data = at;               // no holes known here
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0) hole = info.st_size;
        while (data < hole) {
            const auto want = static_cast<std::size_t>(std::min<off_t>(hole - data, chunk.size()));
            const ssize_t got = ::pread(from, chunk.data(), want, data);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw EReadError(kStreamReadError);
            if (got == 0) break;
            WriteAll(to, chunk.data(), static_cast<std::size_t>(got), data);
            data += got;
        }
        at = hole;
    }
    if (::ftruncate(to, info.st_size) != 0) throw EWriteError(kStreamWriteError);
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

    // Every failure from here on closes what is open (and removes a copy
    // that was made) before it goes on.
    auto failWith = [&](const std::string& reason) {
        DiscardOutput();
        Close(handle_);
        Close(lockHandle_);
        Close(folderHandle_);
        FailWith(mode, path, reason);
    };
    auto fail = [&](int error) { failWith(Reason(error)); };

    // The file, locked, and still the one of that name: another program may
    // have renamed a new file over it between the open and the lock.
    struct stat info {};
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0 && errno == ENOENT && mode == FileMode::Create) {
            createdTarget_ = true;
            break;
        }
        if (fd < 0) Fail(mode, path, errno);
        handle_ = fd;
        if (::fstat(fd, &info) != 0) fail(errno);
        if (S_ISDIR(info.st_mode)) fail(EISDIR);
        // Pipes and devices are not locked: they have no content to protect.
        if (!S_ISREG(info.st_mode)) break;
        if (::flock(fd, (mode == FileMode::Input ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) fail(errno);
        if (mode == FileMode::Input || info.st_nlink == 0 || StillNamed(fd, path)) break;
        Close(handle_);
        if (attempt + 1 == kOpenAttempts) failWith(kFileReplacedReason);
    }
    const bool regular = createdTarget_ || S_ISREG(info.st_mode);

    if (mode == FileMode::Input) {
        streamed_ = !regular;
        return;
    }
    if (mode == FileMode::OpenWrite) {
        if (regular) rollbackLength_ = info.st_size;
        return;
    }

    // Create and Rewrite: a device or a pipe, or a file that has no name (an
    // unnamed file reached through /proc/self/fd), is written where it is.
    if (!createdTarget_ && (!regular || info.st_nlink == 0)) {
        if (mode == FileMode::Create && regular && ::ftruncate(Descriptor(handle_), 0) != 0) fail(errno);
        return;
    }

    target_ = createdTarget_ ? path : RealPath(path);
    RemoveLeftCopies(target_, createdTarget_ ? ::geteuid() : info.st_uid);
    // The folder is opened now, so that nothing about it can fail once the
    // file is replaced; a folder that may not be read is not synced.
    folderHandle_ = ::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // A new file starts with the permissions that the user's umask and the
    // folder give; a copy of an existing one gets the file's below.
    const mode_t startMode = createdTarget_ ? 0666 : 0600;
#ifdef O_TMPFILE
    int copy = ::open(Folder(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, startMode);
#else
    int copy = -1;
    errno = EOPNOTSUPP;
#endif
    if (copy < 0 && NoUnnamedFiles(errno)) {
        for (int attempt = 0; attempt < 100 && copy < 0; ++attempt) {
            const std::string name = CopyName(target_);
            copy = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, startMode);
            if (copy >= 0) tempPath_ = name;
            if (copy < 0 && errno != EEXIST) break;
        }
    }
    if (copy < 0) {
        // A folder that takes no new file: an existing file in it might be
        // written where it is, but a failure on the way would leave it
        // half-written. It is refused.
        const int error = errno;
        if (!createdTarget_ && (error == EACCES || error == EPERM || error == EROFS)) {
            failWith(FolderRefusedReason(error));
        }
        fail(error);
    }
    lockHandle_ = handle_;
    handle_ = copy;
    // The new file is locked as well, so that it stays closed to others
    // from the moment it takes the file's name until the stream closes.
    if (::flock(copy, LOCK_EX | LOCK_NB) != 0) fail(errno);
    if (createdTarget_) return;

    // The copy takes the file's owner and group, extended attributes (the
    // ACL among them) and permissions, or the file is refused.
    struct stat made {};
    if (::fstat(copy, &made) != 0) fail(errno);
    if (::fchown(copy, info.st_uid, info.st_gid) != 0 &&
        (made.st_uid != info.st_uid || made.st_gid != info.st_gid)) {
        failWith(OwnerRefusedReason(info, errno));
    }
    std::string attribute;
    if (const int error = CopyAttributes(Descriptor(lockHandle_), copy, attribute); error != 0) {
        failWith(AttributeRefusedReason(attribute, error));
    }
    // A file system that keeps no permission bits of its own (FAT) refuses
    // the change, but gives the copy the file's bits anyway.
    if (::fchmod(copy, info.st_mode & 07777) != 0) {
        const int error = errno;
        if (::fstat(copy, &made) != 0 || (made.st_mode & 07777) != (info.st_mode & 07777)) {
            failWith(ModeRefusedReason(info, error));
        }
    }
    if (mode == FileMode::Rewrite) {
        try {
            CopyContent(Descriptor(lockHandle_), copy);
        } catch (...) {
            DiscardOutput();
            Close(handle_);
            Close(lockHandle_);
            Close(folderHandle_);
            throw;
        }
    }
}

TFileStream::~TFileStream() {
    if (!committed_) DiscardOutput();
    Close(handle_);
    Close(lockHandle_);
    Close(folderHandle_);
}

void TFileStream::DiscardOutput() noexcept {
    if (mode_ == FileMode::Input) return;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (rollbackLength_ >= 0 && handle_ >= 0) {
        // An append that did not finish: the file gets its old length back.
        [[maybe_unused]] const int ignored = ::ftruncate(Descriptor(handle_), rollbackLength_);
    }
}

bool TFileStream::IsSameFile(const std::string& path) const {
    struct stat open {};
    struct stat named {};
    const std::intptr_t fd = lockHandle_ >= 0 ? lockHandle_ : handle_;
    return fd >= 0 && ::fstat(Descriptor(fd), &open) == 0 && S_ISREG(open.st_mode) &&
           ::stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

void TFileStream::Commit() {
    const int fd = Descriptor(handle_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw EWriteError(kStreamWriteError);
    if (S_ISREG(info.st_mode) && ::fsync(fd) != 0) throw EWriteError(kStreamWriteError);
    if (target_.empty()) {
        committed_ = true;
        return;
    }
    auto failReplace = [&](const std::string& reason) {
        DiscardOutput();
        FailWith(mode_, path_, reason);
    };
    std::string name = tempPath_;
    if (createdTarget_) {
        // A new file: the copy takes the name unless a file of that name
        // came meanwhile, which is then left as it is.
        if (name.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (::linkat(fd, "", AT_FDCWD, target_.c_str(), AT_EMPTY_PATH) != 0 &&
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                failReplace(Reason(errno));
            }
        } else if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
            // File systems without that rename: a second link, then the
            // copy's name goes.
            if (errno != EINVAL && errno != ENOSYS) failReplace(Reason(errno));
            if (::link(name.c_str(), target_.c_str()) == 0) {
                ::unlink(name.c_str());
            } else {
                // Nor hard links: a plain rename, while the name is free.
                struct stat taken {};
                if (errno == EEXIST || ::lstat(target_.c_str(), &taken) == 0) failReplace(Reason(EEXIST));
                if (::rename(name.c_str(), target_.c_str()) != 0) failReplace(Reason(errno));
            }
        }
        tempPath_.clear();
    } else {
        if (name.empty()) {
            // Give the unnamed copy a name next to the file.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            for (int attempt = 0;; ++attempt) {
                name = CopyName(target_);
                if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
                    ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    break;
                }
                if (errno != EEXIST || attempt == 100) failReplace(Reason(errno));
            }
            tempPath_ = name;
        }
        // The file that was locked must still be the one of that name.
        if (!StillNamed(Descriptor(lockHandle_), target_)) failReplace(kFileReplacedReason);
        if (::rename(name.c_str(), target_.c_str()) != 0) failReplace(Reason(errno));
        tempPath_.clear();
    }
    committed_ = true;
    // The new name reaches the disk with its folder. The file holds its new
    // content whatever happens here.
    if (folderHandle_ >= 0 && ::fsync(Descriptor(folderHandle_)) != 0 && !SyncNotNeeded(errno)) {
        throw EWriteError("The file \"" + FullPath(path_) +
                          "\" holds its new content, but its folder could not be written to the disk. " +
                          TrimReason(Reason(errno)));
    }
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

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace velmor::frame
