#include "frame/FileMetadata_posix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "frame/FileMessages.h"

namespace velmor::frame {
namespace {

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

// A name in double quotes (appended: GCC 12 warns falsely (-Wrestrict) about
// a literal put before a temporary string in an optimised build).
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

} // namespace

std::string Reason(int error) {
    if (error == EWOULDBLOCK) return kFileInUseReason;
    return std::strerror(error);
}

std::string FolderRefusedReason(int error) {
    return "Its folder takes no new file (" + Reason(error) + ")" + kOnlyWhole +
           "; make the folder writable, or write to a file in another folder";
}

std::string TakeMetadata(int file, const struct stat& info, int copy) {
    struct stat made {};
    if (::fstat(copy, &made) != 0) return Reason(errno);
    if (::fchown(copy, info.st_uid, info.st_gid) != 0 &&
        (made.st_uid != info.st_uid || made.st_gid != info.st_gid)) {
        return OwnerRefusedReason(info, errno);
    }
    std::string attribute;
    if (const int error = CopyAttributes(file, copy, attribute); error != 0) {
        return AttributeRefusedReason(attribute, error);
    }
    // A file system that keeps no permission bits of its own (FAT) refuses
    // the change, but gives the copy the file's bits anyway.
    if (::fchmod(copy, info.st_mode & 07777) != 0) {
        const int error = errno;
        if (::fstat(copy, &made) != 0 || (made.st_mode & 07777) != (info.st_mode & 07777)) {
            return ModeRefusedReason(info, error);
        }
    }
    return {};
}

} // namespace velmor::frame
