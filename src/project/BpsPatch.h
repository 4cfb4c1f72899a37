// BPS patches: a patch that turns source into target, with both files'
// CRC32 and the patch's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "project/BuildPlan.h"
#include "project/FileBytes.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// The patch from source to target, with metadata as its UTF-8 note.
ByteArray WriteBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                        std::string_view metadata = {});

// The same patch from source to source with edits put over it (in offset
// order, inside source: the size stays), read from source only where the
// edits lie and once in pieces for the CRC-32s: memory for the edits and
// the patch, whatever the file's size.
ByteArray WriteBpsPatch(FileBytes& source, std::span<const FileEdit> edits, std::string_view metadata = {});

} // namespace velmor::project
