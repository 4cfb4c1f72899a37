// The plain way to find blocks: at every offset, unpack as many bytes as the
// dump can match (a whole grid for a map) with the codec, then compare. The
// yardstick for velmor::FindBlocks, which stops each offset at its first
// wrong byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "velmor/Find.h"

namespace velmor::reference {

// Same arguments and result as velmor::FindBlocks, with the dump and the
// length a match needs given as TFindPattern takes them.
std::vector<FindMatch> FindBlocksPlain(std::span<const std::uint8_t> bytes, std::size_t first,
                                       std::size_t last, FindKind kind, std::span<const std::uint8_t> dump,
                                       std::int32_t minLength, std::int64_t base = 0);

} // namespace velmor::reference
