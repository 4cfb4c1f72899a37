// compress --into: puts a packed block back into a bigger file over the old
// block that lies there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

struct ReinsertResult {
    std::int32_t offset = 0;
    std::optional<std::int32_t> oldPackedSize; // absent: no valid old block at the offset
    std::string oldBlockFailure;               // why there is none, the frame's message
    std::int32_t newPackedSize = 0;
};

// Measures the old block at the Offset of FILE (a decompress of Size bytes
// through the frame, with no output), packs INPUT through the frame, and
// writes the packed bytes over FILE from the Offset on, leaving every other
// byte of FILE as it was. Without --force it refuses (ELimitError) when the
// new block is longer than the old one or no valid old block lies there, and
// then FILE is not touched. Failures of the measuring other than a block that
// ends too early (a bad number, an Offset outside FILE, a missing FILE) end
// the command even with --force.
ReinsertResult Reinsert(const Options& options);

// The two lines that tell the old and the new packed size.
std::string DescribeReinsert(const ReinsertResult& result);

// compress --into, with its description printed to standard output.
void RunReinsert(const Options& options);

} // namespace velmor::cli
