// What a path names on POSIX systems: its folder and last name, the file at
// the end of its symbolic links, or a descriptor of this process.
#pragma once

#include <string>

namespace velmor::frame {

// The folder of path, and its last component.
std::string Folder(const std::string& path);
std::string BaseName(const std::string& path);

// The name that path leads to through the symbolic links that it names
// itself, each relative target taken from its link's folder (the folders on
// the way are left to the system). Returns 0, or the error that stopped the
// way (ELOOP after 40 links).
int FollowLinks(const std::string& path, std::string& target);

// The descriptor of this process that path names as /dev/stdout, /dev/fd/N
// or /proc/self/fd/N do (through links as well), or -1 when it names none.
int NamedDescriptor(const std::string& path);

} // namespace velmor::frame
