// BPS patches: a patch that turns source into target, with both files'
// CRC32 and the patch's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "velmor/ByteArray.h"

namespace velmor::project {

// The patch from source to target, with metadata as its UTF-8 note.
ByteArray WriteBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                        std::string_view metadata = {});

} // namespace velmor::project
