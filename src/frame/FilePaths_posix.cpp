#include "frame/FilePaths_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velmor::frame {
namespace {

// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The target of the symbolic link at path, taken from its folder; false when
// path is no link.
bool ReadLink(const std::string& path, std::string& next) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return false;
    text.resize(static_cast<std::size_t>(n));
    next = text.front() == '/' ? text : Folder(path) + "/" + text;
    return true;
}

// The folders of this process's descriptors, as the system names them.
bool IsDescriptorFolder(const std::string& folder) {
    const std::string own = "/proc/" + std::to_string(::getpid());
    if (folder == own + "/fd") return true;
    const std::string tasks = own + "/task/";
    return folder.rfind(tasks, 0) == 0 && folder.size() > tasks.size() + 3 &&
           folder.compare(folder.size() - 3, 3, "/fd") == 0 &&
           IsNumber(folder.substr(tasks.size(), folder.size() - tasks.size() - 3));
}

} // namespace

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int link = 0; link <= kMaxLinks; ++link) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) return errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        if (link == kMaxLinks) break;
        if (!ReadLink(target, target)) return errno != 0 ? errno : ENAMETOOLONG;
    }
    return ELOOP;
}

int NamedDescriptor(const std::string& path) {
    std::string at = path;
    for (int link = 0; link < kMaxLinks; ++link) {
        // The folder through its links: /dev/fd is /proc/self/fd, and
        // /proc/self is /proc/PID.
        char* real = ::realpath(Folder(at).c_str(), nullptr);
        if (real == nullptr) return -1;
        const std::string folder(real);
        std::free(real);
        const std::string name = BaseName(at);
        if (IsDescriptorFolder(folder)) return IsNumber(name) ? std::stoi(name) : -1;
        if (!ReadLink(folder + "/" + name, at)) return -1;
    }
    return -1;
}

} // namespace velmor::frame
