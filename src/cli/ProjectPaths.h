// What a path of a project is, seen without following a link, and which file
// a path names, for the project commands' refusals: a block file that is a
// link, a FIFO or a folder, an output that is the table or a block file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/OwnedHandle.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

enum class PathKind { Missing, Regular, Folder, Link, Other };

// The path's last component as it is, a link not followed.
PathKind KindOf(const std::filesystem::path& path);

// The file itself: device and inode, or volume serial and file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that path names, links followed; absent when
// there is none.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// A block file as the project reaches it from its folder: one name at a
// time, each folder opened in the one before it and the file in the last,
// never through a symbolic link (POSIX: openat with O_NOFOLLOW, so that a
// link put in place after a look is refused as well). Windows looks at each
// name and then opens the path; each folder on the way is held open
// meanwhile, shared for reading and writing but not for deleting, so that
// nobody renames it or puts a link in its place, and the file itself is
// opened as it is (FILE_FLAG_OPEN_REPARSE_POINT).
struct BlockFileRead {
    // The folder names walked into; fewer than the folder has when one of
    // them is missing or no folder, and kind is then that name's.
    std::size_t folders = 0;
    PathKind kind = PathKind::Missing;
    std::optional<FileIdentity> identity; // a regular file's
    std::optional<ByteArray> bytes;       // a regular file's content
};

// Reads the file name in the folder that folderNames lead to from base.
// Throws EFOpenError "Cannot open file "<full path>". <reason>" (shown: the
// path as the messages name it) when a name cannot be opened otherwise (no
// permission, another program's lock), or EReadError.
BlockFileRead ReadBlockFile(const std::filesystem::path& base, const std::vector<std::string>& folderNames,
                            const std::string& name, const std::string& shown);

// The block folder, held open while block files are written into it: reached
// from base one name at a time without following a link, the missing folders
// made on the way (each is added to made, also when a later one fails). On
// Linux each folder is opened in the one before it (openat with O_NOFOLLOW,
// mkdirat), and the files are named through the folder's descriptor, so that
// a link put on the way meanwhile leads nowhere; on Windows each folder is
// held as ReadBlockFile holds it, for as long as this object lives.
// Throws EFCreateError "Cannot create folder ..." or EFOpenError "Cannot open
// folder "<full path>". It is a symbolic link, which the project does not
// follow" (or "It is not a folder").
class HeldBlockFolder {
public:
    HeldBlockFolder(const std::filesystem::path& base, const std::vector<std::string>& folderNames,
                    std::vector<std::filesystem::path>& made);

    // The name to open for the file name in the folder: through the folder's
    // descriptor (/proc/self/fd/N/NAME) where the system has one, its path
    // otherwise.
    std::string PathOf(const std::string& name) const;

private:
    std::filesystem::path path_;
    frame::OwnedHandle handle_;             // POSIX: the folder
    std::vector<frame::OwnedHandle> chain_; // Windows: each folder on the way, held
};

} // namespace velmor::cli
