// What a path of a project is, seen without following a link, and which file
// a path names, for the project commands' refusals: a block file that is a
// link, a FIFO or a folder, an output that is the table or a block file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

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

} // namespace velmor::cli
