// compress --into: puts a packed block back into a bigger file over the old
// block that lies there.
//
// The tool cannot tell whether a block really lies at an offset: any bytes
// unpack to something. It measures what the bytes there unpack to, refuses
// when they do not give Size bytes within the read window, and prints the
// range it measured so that a wrong offset shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

struct ReinsertResult {
    std::int32_t offset = 0;
    std::optional<std::int32_t> oldPackedSize; // absent: the bytes at the offset do not unpack to Size bytes
    std::string oldBlockFailure;               // why not, the frame's message
    ByteArray block;                           // the new packed block
    std::int32_t shortestSize = 0;             // the new block's size as --best packs it
    std::int64_t bytesChanged = 0;             // bytes of FILE that writing the block changes
};

// Measures the old block at the Offset of FILE (a decompress of Size bytes
// through the frame, with no output), packs INPUT through the frame (the
// shortest packing with --best), and counts the bytes of FILE that the new
// block would change. Writes nothing. Failures of the measuring other than a
// block that ends too early (a bad number, an Offset outside FILE, a missing
// FILE) end the command.
ReinsertResult MeasureReinsert(const Options& options);

// The lines that tell the old block's range and packed size and the new
// block's.
std::string DescribeReinsert(const ReinsertResult& result);

// Unless --force is given, refuses (ELimitError) a new block that is longer
// than the old one, saying by how much and whether --best makes it fit, and
// a block over bytes that do not unpack to Size bytes.
void CheckReinsert(const ReinsertResult& result, const Options& options);

// Writes the new block over FILE from the Offset on, leaving every other byte
// of FILE as it was. Returns the number of FILE's other names (hard links),
// which keep the old bytes.
std::uint32_t WriteReinsert(const ReinsertResult& result, const Options& options);

// compress --into: measures, prints the description to standard output,
// checks, and writes the block (with --dry-run only tells what would change).
void RunReinsert(const Options& options);

} // namespace velmor::cli
