// IPS patches: records of changed bytes at 24-bit offsets.
#pragma once

#include <cstdint>
#include <span>

#include "project/BuildPlan.h"
#include "project/FileBytes.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// The patch from source to target. Throws EPatchError when a change lies at
// or past 16 MiB, or the target is shorter than the source or grows past what
// the format can express.
ByteArray WriteIpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);

// The same patch from source to source with edits put over it (in offset
// order, inside source: the size stays), read from source only where the
// edits lie.
ByteArray WriteIpsPatch(FileBytes& source, std::span<const FileEdit> edits);

} // namespace velmor::project
