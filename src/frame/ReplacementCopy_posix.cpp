#include "frame/ReplacementCopy_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "frame/FilePaths_posix.h"

namespace velmor::frame {
namespace {

// Room that the copy names take beyond the file's own name: "." and
// ".velmor-" with a process id and a number of up to 10 digits each.
constexpr std::size_t kCopyNameRoom = 1 + 8 + 10 + 1 + 10;

// Times a new copy name is tried when the one before is taken.
constexpr int kNameAttempts = 100;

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

// Errors that say the file system has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Links the unnamed file fd under name: directly where the system allows it,
// otherwise through its /proc/self/fd link.
int LinkUnnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

} // namespace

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

int MakeCopy(const std::string& target, mode_t startMode, std::string& name) {
#ifdef O_TMPFILE
    int copy = ::open(Folder(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, startMode);
#else
    int copy = -1;
    errno = EOPNOTSUPP;
#endif
    if (copy >= 0 || !NoUnnamedFiles(errno)) return copy;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string tried = CopyName(target);
        copy = ::open(tried.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, startMode);
        if (copy >= 0) {
            name = tried;
            return copy;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

int LinkCopy(int fd, const std::string& target) { return LinkUnnamed(fd, target); }

int NameCopy(int fd, const std::string& target, std::string& name) {
    for (int attempt = 0;; ++attempt) {
        const std::string tried = CopyName(target);
        const int error = LinkUnnamed(fd, tried);
        if (error == 0) {
            name = tried;
            return 0;
        }
        if (error != EEXIST || attempt == kNameAttempts) return error;
    }
}

int RenameCopyToFreeName(const std::string& name, const std::string& target) {
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without that rename: a second link, then the copy's name
    // goes.
    if (::link(name.c_str(), target.c_str()) == 0) {
        ::unlink(name.c_str());
        return 0;
    }
    // Nor hard links: a plain rename, while the name is free.
    struct stat taken {};
    if (errno == EEXIST || ::lstat(target.c_str(), &taken) == 0) return EEXIST;
    return ::rename(name.c_str(), target.c_str()) == 0 ? 0 : errno;
}

} // namespace velmor::frame
