// The tool's two commands, run through the command frame as the window runs
// them.
#pragma once

#include "cli/Options.h"
#include "frame/CommandFrame.h"

namespace velmor::cli {

frame::Group GroupOf(const Options& options);

// compress INPUT OUTPUT: packs INPUT whole and creates or rewrites OUTPUT.
void RunCompress(const Options& options);

// decompress: unpacks the block at the Offset of INPUT into OUTPUT (replaced,
// or appended to with --append; nothing written without OUTPUT) and prints
// the report, to standard error when the unpacked bytes go to standard
// output, or not at all with --quiet.
void RunDecompress(const Options& options);

} // namespace velmor::cli
