// What a path of a project is, seen without following a link, and which file
// a path names, for the project commands' refusals: a block file that is a
// link, a FIFO or a folder, an output that is the table or a block file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// name and then opens the path.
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

} // namespace velmor::cli
