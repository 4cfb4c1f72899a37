#include "cli/Commands.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "block/EntryErrors.h"
#include "cli/ArgumentFrontEnd.h"
#include "cli/FailureText.h"
#include "cli/JsonReport.h"
#include "cli/StdStreams.h"
#include "block/ErrorText.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"
#include "velmor/NumberText.h"

namespace velmor::cli {

block::Kind GroupOf(const Options& options) { return options.map ? block::Kind::Map : block::Kind::Data; }

void RunCompress(const Options& options) {
    StdStreamFiles files;
    Answers answers;
    answers.inputFile = files.InputPath(options.input);
    answers.outputFile = files.OutputPath(options.output.value());
    ArgumentFrontEnd frontEnd(std::move(answers), nullptr);
    frame::TCommandFrame frame(frontEnd);
    frame.SetShortestPacking(options.best);
    frame.Compress(GroupOf(options));
    files.CopyOutToStandardOutput();
}

namespace {

// One decompress of the block at offsetText. With the text format the frame
// prints the report itself; with JSON the line is made from the frame's result.
void DecompressAt(const Options& options, StdStreamFiles& files, const std::string& inputPath,
                  const std::string& offsetText, std::FILE* reportStream) {
    Answers answers;
    answers.inputFile = inputPath;
    if (options.output) answers.outputFile = files.OutputPath(*options.output);
    answers.offsetText = offsetText;
    answers.sizeText = options.sizeText.value();

    const bool json = options.format == ReportFormat::Json;
    ArgumentFrontEnd frontEnd(std::move(answers), json ? nullptr : reportStream);
    frame::TCommandFrame frame(frontEnd);
    // A script expects its output to hold exactly this block; --append gives
    // the window's behaviour of adding it after the existing bytes.
    frame.SetReplaceExistingOutput(!options.append);
    frame.Decompress(GroupOf(options));
    files.CopyOutToStandardOutput();
    if (json && reportStream != nullptr) {
        WriteText(reportStream, JsonReportLine(frame.UnpackResult(), frame.Offset()));
    }
}

// Tells why the decompress at offsetText failed: a JSON line in the reports,
// or the tool's error line on standard error, which names the offset.
void ReportFailure(const Options& options, const std::string& offsetText, const std::exception& error,
                   std::FILE* reportStream) {
    const std::string text = FailureText(error);
    if (options.format == ReportFormat::Json && reportStream != nullptr) {
        std::optional<std::int32_t> offset;
        try {
            offset = StrToInt(offsetText);
        } catch (const EConvertError&) {
            // not a number: the line says null
        }
        WriteText(reportStream, JsonErrorLine(offset, text, ErrorEntryOf(block::FailureCode(error)).name));
    } else {
        // A refused --offset is named by the text already.
        const block::EntryRefusal* refusal = block::AsEntryRefusal(error);
        const bool named = refusal != nullptr && refusal->RefusedEntry() == block::Entry::Offset;
        WriteText(stderr, "velmor-rle: " + (named ? "" : "--offset " + offsetText + ": ") + text + "\n");
    }
}

} // namespace

bool RunDecompress(const Options& options) {
    StdStreamFiles files;
    const bool bytesToStdout = options.output == kStdStreamName;
    std::FILE* reportStream = options.quiet ? nullptr : bytesToStdout ? stderr : stdout;
    // Standard input is saved once; every offset reads the same bytes.
    const std::string inputPath = files.InputPath(options.input);
    if (options.offsetTexts.size() == 1) {
        try {
            DecompressAt(options, files, inputPath, options.offsetTexts.front(), reportStream);
        } catch (const std::exception& e) {
            // A script reading JSON gets its line; the error line follows on
            // standard error as for any failure.
            if (options.format == ReportFormat::Json)
                ReportFailure(options, options.offsetTexts.front(), e, reportStream);
            throw;
        }
        return true;
    }
    // A scan: one report per offset, in order; a failure does not end it.
    bool allDone = true;
    for (const std::string& offsetText : options.offsetTexts) {
        try {
            DecompressAt(options, files, inputPath, offsetText, reportStream);
        } catch (const EReaderGone&) {
            // Nobody reads the reports any more.
            throw;
        } catch (const std::exception& e) {
            ReportFailure(options, offsetText, e, reportStream);
            allDone = false;
        }
    }
    return allDone;
}

} // namespace velmor::cli
