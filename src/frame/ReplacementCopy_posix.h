// The new copy that takes a file's place on POSIX systems: made in the file's
// folder, unnamed (O_TMPFILE) where the file system has them, otherwise named
// ".NAME.velmor-PID-N"; it takes a name only when the stream commits. A
// process that dies first leaves nothing behind, or a named copy that the
// next stream on the same file removes.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmor::frame {

// Removes the copies of target that runs of this program left when they
// were killed on a file system without unnamed files: named for target,
// owned by this user or by owner (target's owner), of a process that is
// gone, and held open by none. A folder that cannot be listed is left as it
// is.
void RemoveLeftCopies(const std::string& target, uid_t owner);

// A new, empty copy for target in its folder, open for reading and writing,
// made with mode startMode; a named copy's name goes into name. Returns the
// descriptor, or -1 with errno set.
int MakeCopy(const std::string& target, mode_t startMode, std::string& name);

// Gives the unnamed copy fd the name target, which must be free. Returns 0 or
// the error (EEXIST when a file took the name meanwhile).
int LinkCopy(int fd, const std::string& target);

// Gives the unnamed copy fd a new name next to target, into name. Returns 0
// or the error.
int NameCopy(int fd, const std::string& target, std::string& name);

// Renames the named copy name to the free name target. Returns 0 or the error
// (EEXIST when a file took the name meanwhile).
int RenameCopyToFreeName(const std::string& name, const std::string& target);

} // namespace velmor::frame
