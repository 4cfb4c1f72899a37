// What the command line asks for, after parsing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FindOptions.h"

namespace velmor::cli {

enum class Command { Compress, Decompress, Extract, Check, Build, Find, Render };

// How decompress prints its reports: the window's two lines, or one JSON
// object a line for scripts.
enum class ReportFormat { Text, Json };

// The name that stands for standard input (as INPUT) or output (as OUTPUT).
inline constexpr const char* kStdStreamName = "-";

// The whole grid of a map, the default Size with --map.
inline constexpr const char* kMapGridSizeText = "2240";
// The default Offset.
inline constexpr const char* kDefaultOffsetText = "0";

struct Options {
    Command command = Command::Compress;
    bool map = false;                            // the map group instead of the data group
    std::string input;                           // a path, or "-"
    std::optional<std::string> output;           // a path, or "-"; absent: decompress only reports
    std::optional<std::string> into;             // compress: the file to put the block back into
    std::string offsetText = kDefaultOffsetText; // as typed, converted by the frame
    std::vector<std::string> offsetTexts;        // decompress: every --offset, in order (at least one)
    std::optional<std::string> sizeText;         // as typed; defaulted for --map
    bool force = false;                          // --into: write even a longer block, or over no valid block
    bool best = false;                           // compress: the shortest packing
    bool dryRun = false;                         // --into: measure and tell, write nothing
    bool append = false;                         // decompress: append to an existing OUTPUT
    bool quiet = false;                          // decompress: no report
    ReportFormat format = ReportFormat::Text;    // decompress, extract, check, build: how reports are printed

    // The project commands (extract, check, build); output, force (extract),
    // best and dryRun (build) serve them too.
    std::string project;             // the project file
    std::vector<std::string> blocks; // extract --force: only these blocks' files are replaced
    std::optional<std::string>
        patch;            // build: write a patch (.bps or .ips) from the project's file to the build
    bool inPlace = false; // build: replace the project's file

    FindOptions find; // find: input is the file scanned

    // render: the block of the project drawn to a PNG file, each pixel
    // scale x scale pixels.
    std::string block;
    std::string png;
    int scale = 1;
};

} // namespace velmor::cli
