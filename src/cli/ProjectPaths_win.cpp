#include <windows.h>

#include <system_error>

#include "cli/ProjectPaths.h"
#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"

namespace velmor::cli {
namespace {

// A handle that reads nothing, for a file's information.
HANDLE OpenForInformation(const std::filesystem::path& path, DWORD flags) {
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

} // namespace

PathKind KindOf(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing
                                                                              : PathKind::Other;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    // A device answers to a name too; a file on a disk is a regular file.
    const HANDLE handle = OpenForInformation(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::Other;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_DISK ? PathKind::Regular : PathKind::Other;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const HANDLE handle = OpenForInformation(path, 0);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

BlockFileRead ReadBlockFile(const std::filesystem::path& base, const std::vector<std::string>& folderNames,
                            const std::string& name, const std::string& shown) {
    BlockFileRead read;
    std::filesystem::path path = base;
    for (const std::string& part : folderNames) {
        path /= frame::PathFromUtf8(part);
        read.kind = KindOf(path);
        if (read.kind != PathKind::Folder) return read;
        ++read.folders;
    }
    path /= frame::PathFromUtf8(name);
    read.kind = KindOf(path);
    if (read.kind != PathKind::Regular) return read;
    read.identity = IdentityOf(path);
    read.bytes = ReadWholeFile(shown);
    return read;
}

HeldBlockFolder::HeldBlockFolder(const std::filesystem::path& base,
                                 const std::vector<std::string>& folderNames,
                                 std::vector<std::filesystem::path>& made)
    : path_(base) {
    for (const std::string& part : folderNames) {
        path_ /= frame::PathFromUtf8(part);
        const PathKind kind = KindOf(path_);
        if (kind == PathKind::Folder) continue;
        const std::string full = frame::FullPath(frame::Utf8FromPath(path_));
        if (kind == PathKind::Link) {
            throw EFOpenError("Cannot open folder \"" + full +
                              "\". It is a symbolic link, which the project does not follow");
        }
        if (kind != PathKind::Missing)
            throw EFOpenError("Cannot open folder \"" + full + "\". It is not a folder");
        std::error_code error;
        std::filesystem::create_directory(path_, error);
        if (error) throw EFCreateError("Cannot create folder \"" + full + "\". " + error.message());
        made.push_back(path_);
    }
}

std::string HeldBlockFolder::PathOf(const std::string& name) const {
    return frame::Utf8FromPath(path_ / frame::PathFromUtf8(name));
}

} // namespace velmor::cli
