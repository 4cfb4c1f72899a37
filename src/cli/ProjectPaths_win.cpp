/*
 * Tells what a path names on Windows, reads a block file and holds the folders that lead to it.
 * ReadBlockFile and HeldBlockFolder walk the folder names one at a time below base. They open each
 * part as it is, ask the open handle what it is, and keep that handle while the next part is
 * opened. The kind therefore belongs to the object held, not to a name that may since point
 * elsewhere. A missing part ends a read quietly, while HeldBlockFolder creates it; other open
 * errors throw EFOpenError.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "cli/ProjectPaths.h"
#include "cli/StdStreams.h"
#include "frame/FileMessages.h"
#include "frame/FileReplace_win.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"

namespace velmor::cli {
namespace {

// A handle that reads nothing, for a file's information.
HANDLE OpenForInformation(const std::filesystem::path& path, DWORD flags) {
    // Access 0 asks for no data, so the open works even while another program holds the file
    // unshared. Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses to open a folder.
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

} // namespace

PathKind KindOf(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only the two not-found errors count as Missing. A path that exists but may not be
        // queried, as with access denied, gives Other, so callers do not take it for a free name.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing
                                                                              : PathKind::Other;
    }
    // Tested before the folder bit, because a junction or a link to a folder carries both
    // attributes and would otherwise pass as a Folder.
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
    // No FILE_FLAG_OPEN_REPARSE_POINT here, unlike in KindOf: a link is followed, so it gets the
    // identity of its target.
    const HANDLE handle = OpenForInformation(path, 0);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok) return std::nullopt;
    // Two names of one file, such as hard links, give equal values. The index is joined from two
    // halves: high 1 and low 2 make 0x100000002. The cast comes first, since shifting a 32-bit
    // value by 32 is undefined.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The path itself opened, a link not followed; access names what the handle
// may do, share what others may do meanwhile.
frame::OwnedHandle OpenAsItIs(const std::filesystem::path& path, DWORD access, DWORD share, DWORD& error) {
    const HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // GetLastError is read at once, before another system call can overwrite it. On success error
    // is set to 0, so no code from an earlier open lingers.
    error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    return frame::OwnedHandle(reinterpret_cast<std::intptr_t>(handle));
}

// A folder held: others may read and write in it, not rename or delete it.
frame::OwnedHandle HoldFolder(const std::filesystem::path& path, DWORD& error) {
    // The right to list the folder is what makes the share mode count: Windows checks no sharing
    // for a handle that asks for attributes alone, and the folder could then be renamed.
    return OpenAsItIs(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      error);
}

HANDLE Raw(const frame::OwnedHandle& handle) { return reinterpret_cast<HANDLE>(handle.Get()); }

// Besides the kind, this fills info, from which ReadBlockFile takes the size and the identity. If
// the query fails, the answer is Other and info holds nothing to use.
PathKind KindOfOpen(const frame::OwnedHandle& handle, BY_HANDLE_FILE_INFORMATION& info) {
    if (!::GetFileInformationByHandle(Raw(handle), &info)) return PathKind::Other;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::Link;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    return ::GetFileType(Raw(handle)) == FILE_TYPE_DISK ? PathKind::Regular : PathKind::Other;
}

[[noreturn]] void FailOpen(const std::string& shown, DWORD error) {
    throw EFOpenError(frame::OpenFailedMessage(shown, frame::Reason(error)));
}

} // namespace

BlockFileRead ReadBlockFile(const std::filesystem::path& base, const std::vector<std::string>& folderNames,
                            const std::string& name, const std::string& shown) {
    BlockFileRead read;
    // Keeps every folder passed so far open until the function returns, so that none can be
    // renamed or replaced while the parts below it are opened by full path.
    std::vector<frame::OwnedHandle> held;
    std::filesystem::path path = base;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    for (const std::string& part : folderNames) {
        path /= frame::PathFromUtf8(part);
        frame::OwnedHandle folder = HoldFolder(path, error);
        if (!folder.IsOpen()) {
            if (!IsMissing(error)) FailOpen(frame::Utf8FromPath(path), error);
            return read;
        }
        read.kind = KindOfOpen(folder, info);
        // A link or a plain file in the middle of the path ends the walk with its kind. For
        // folders a and b where b is a link, the result is Link with folders at 1.
        if (read.kind != PathKind::Folder) return read;
        held.push_back(std::move(folder));
        ++read.folders;
    }
    path /= frame::PathFromUtf8(name);
    // Others may read it meanwhile, not write it, as with any input.
    const frame::OwnedHandle file =
        OpenAsItIs(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, error);
    if (!file.IsOpen()) {
        read.kind = PathKind::Missing;
        if (!IsMissing(error)) FailOpen(shown, error);
        return read;
    }
    read.kind = KindOfOpen(file, info);
    if (read.kind != PathKind::Regular) return read;
    // Taken from the handle that the bytes are read from, so identity and content belong to the
    // same file.
    read.identity =
        FileIdentity{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    ByteArray bytes(
        static_cast<std::size_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow));
    std::size_t have = 0;
    while (have < bytes.size()) {
        // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a file of 2.5 GiB takes
        // at least three calls. An empty file skips the loop and gives empty bytes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1U << 30));
        DWORD got = 0;
        // A read of zero bytes before the expected size is a failure too; without that test the
        // loop would never end.
        if (!::ReadFile(Raw(file), bytes.data() + have, want, &got, nullptr) || got == 0)
            throw EReadError(frame::kStreamReadError);
        have += got;
    }
    read.bytes = std::move(bytes);
    return read;
}

HeldBlockFolder::HeldBlockFolder(const std::filesystem::path& base,
                                 const std::vector<std::string>& folderNames,
                                 std::vector<std::filesystem::path>& made)
    : path_(base) {
    for (const std::string& part : folderNames) {
        path_ /= frame::PathFromUtf8(part);
        const std::string full = frame::FullPath(frame::Utf8FromPath(path_));
        DWORD error = 0;
        frame::OwnedHandle folder = HoldFolder(path_, error);
        if (!folder.IsOpen() && IsMissing(error)) {
            std::error_code made_error;
            // create_directory also returns false, with no error, when the folder already exists,
            // as when another process made it after the first open. Only an error code is a
            // failure.
            if (!std::filesystem::create_directory(path_, made_error) && made_error)
                throw EFCreateError("Cannot create folder \"" + full + "\". " + made_error.message());
            // The list belongs to the caller, so its entries remain even if a later part throws
            // and no object is built.
            if (!made_error) made.push_back(path_);
            // Creating gives no handle, so the folder is opened again, and whatever now has the
            // name goes through the same checks as a folder found at first.
            folder = HoldFolder(path_, error);
        }
        if (!folder.IsOpen()) FailOpen(full, error);
        BY_HANDLE_FILE_INFORMATION info{};
        const PathKind kind = KindOfOpen(folder, info);
        if (kind == PathKind::Link) {
            throw EFOpenError("Cannot open folder \"" + full +
                              "\". It is a symbolic link, which the project does not follow");
        }
        if (kind != PathKind::Folder)
            throw EFOpenError("Cannot open folder \"" + full + "\". It is not a folder");
        // Moved into the member, so the hold lasts beyond the constructor, unlike the one in
        // ReadBlockFile.
        chain_.push_back(std::move(folder));
    }
}

// Only joins the names: the file is neither opened nor checked, and it need not exist.
std::string HeldBlockFolder::PathOf(const std::string& name) const {
    return frame::Utf8FromPath(path_ / frame::PathFromUtf8(name));
}

} // namespace velmor::cli
