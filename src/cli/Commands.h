// The tool's two commands, run through the command frame as the window runs
// them.
#pragma once

#include "cli/Options.h"
#include "frame/CommandFrame.h"

namespace velmor::cli {

block::Kind GroupOf(const Options& options);

// compress INPUT OUTPUT: packs INPUT whole (the shortest packing with --best)
// and creates or rewrites OUTPUT.
void RunCompress(const Options& options);

// decompress: unpacks the block at the Offset of INPUT into OUTPUT (replaced,
// or appended to with --append; nothing written without OUTPUT) and prints
// the report (the window's lines or a JSON line), to standard error when the
// unpacked bytes go to standard output, or not at all with --quiet. A failure
// ends it with an exception. With several offsets (no OUTPUT) it reports each
// in order, a failure included, and returns whether all succeeded.
bool RunDecompress(const Options& options);

} // namespace velmor::cli
