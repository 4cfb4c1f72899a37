// Where a file and the same file with edits put over it differ, found from
// the edits alone: the patch writers' walk over a file of any size that a
// build changes in a few blocks. Only the bytes under the edits are read, and
// the file once, in pieces, for its CRC-32s.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "project/BuildPlan.h"
#include "project/FileBytes.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// A stretch of the rebuilt file that differs from the file: it starts and
// ends with a byte that differs, and equal stretches inside it are shorter
// than the walk's minEqual.
struct FileChange {
    std::int64_t offset = 0;
    ByteArray target; // the rebuilt file's bytes there
    ByteArray source; // the file's bytes there
};

// The changes that edits (in offset order, not overlapping, inside the file)
// make to file, in offset order, as CommonPrefix and ChangeEnd find them in
// the two whole files. Throws std::logic_error for edits that are not so.
std::vector<FileChange> FindChanges(FileBytes& file, std::span<const FileEdit> edits, std::size_t minEqual);

// The CRC-32 of the file and of the rebuilt file.
struct FileCrcs {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
};
FileCrcs CrcsOf(FileBytes& file, std::span<const FileEdit> edits);

} // namespace velmor::project
