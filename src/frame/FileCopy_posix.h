// Copies between files inside the file system on POSIX systems, for the
// streams' copies: a reflink (FICLONE) where the file system shares blocks
// between files, copy_file_range(2) over the stretches that hold data (holes
// stay holes), and read and write as the fallback.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::frame {

// Makes the empty regular file to share every block of the regular file
// from (the same content, nothing copied). False, with to unchanged, where
// the file system cannot (another file system, or one without reflinks).
bool CloneContent(int from, int to);

// Copies count bytes of from, from offset on, to to at its offset at: the
// bytes in place inside the kernel where it can, a hole of from left a hole
// when to is a regular file; to's length becomes at least at + count. A pipe
// or a device as to is written in order from its position. Throws EReadError
// when from cannot be read, EWriteError naming path when to cannot be
// written.
void CopyRange(int from, std::int64_t offset, std::int64_t count, int to, std::int64_t at,
               const std::string& path);

} // namespace velmor::frame
