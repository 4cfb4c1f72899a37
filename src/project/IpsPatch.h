// IPS patches: records of changed bytes at 24-bit offsets.
#pragma once

#include <cstdint>
#include <span>

#include "velmor/ByteArray.h"

namespace velmor::project {

// The patch from source to target. Throws EPatchError when a change lies at
// or past 16 MiB, or the target is shorter than the source or grows past what
// the format can express.
ByteArray WriteIpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);

} // namespace velmor::project
