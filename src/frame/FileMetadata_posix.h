// A file's metadata on POSIX systems, which the new copy that replaces it
// takes: owner and group, extended attributes (the ACL among them) and
// permission bits; and the texts that say why a file is refused when its
// copy cannot take them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace velmor::frame {

// The system's description of error as the file messages give it (a lock
// held by another program has a text of its own).
std::string Reason(int error);

// Why an existing file in a folder that takes no new file is refused.
std::string FolderRefusedReason(int error);

// Gives the open copy the owner, group, extended attributes and permission
// bits of the open file (info: its status). Returns an empty text, or why the
// file is refused when the copy cannot take them.
std::string TakeMetadata(int file, const struct stat& info, int copy);

} // namespace velmor::frame
