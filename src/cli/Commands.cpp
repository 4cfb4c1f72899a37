#include "cli/Commands.h"

#include <cstdio>
#include <utility>

#include "cli/ArgumentFrontEnd.h"
#include "cli/StdStreams.h"

namespace velmor::cli {

frame::Group GroupOf(const Options& options) { return options.map ? frame::Group::Map : frame::Group::Data; }

void RunCompress(const Options& options) {
    StdStreamFiles files;
    Answers answers;
    answers.inputFile = files.InputPath(options.input);
    answers.outputFile = files.OutputPath(options.output.value());
    ArgumentFrontEnd frontEnd(std::move(answers), nullptr);
    frame::TCommandFrame frame(frontEnd);
    frame.Compress(GroupOf(options));
    files.CopyOutToStandardOutput();
}

void RunDecompress(const Options& options) {
    StdStreamFiles files;
    Answers answers;
    answers.inputFile = files.InputPath(options.input);
    const bool bytesToStdout = options.output == kStdStreamName;
    if (options.output) answers.outputFile = files.OutputPath(*options.output);
    answers.offsetText = options.offsetText;
    answers.sizeText = options.sizeText.value();

    std::FILE* reportStream = options.quiet ? nullptr : bytesToStdout ? stderr : stdout;
    ArgumentFrontEnd frontEnd(std::move(answers), reportStream);
    frame::TCommandFrame frame(frontEnd);
    // A script expects its output to hold exactly this block; --append gives
    // the window's behaviour of adding it after the existing bytes.
    frame.SetReplaceExistingOutput(!options.append);
    frame.Decompress(GroupOf(options));
    files.CopyOutToStandardOutput();
}

} // namespace velmor::cli
