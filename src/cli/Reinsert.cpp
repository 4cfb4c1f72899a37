#include "cli/Reinsert.h"

#include <cstdio>
#include <utility>

#include "cli/ArgumentFrontEnd.h"
#include "cli/Commands.h"
#include "cli/StdStreams.h"
#include "frame/CommandFrame.h"
#include "frame/Entries.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"
#include "velmor/RLE.h"

namespace velmor::cli {

namespace {

std::string Hex(std::int32_t offset) { return "$" + frame::IntToHex(offset, 6); }

// The packed size of the block at the Offset of file, by a decompress with no
// output; empty, with the reason in failure, when the block ends too early.
std::optional<std::int32_t> MeasureOldBlock(const Options& options, const std::string& file,
                                            std::string& failure) {
    Answers answers;
    answers.inputFile = file;
    answers.offsetText = options.offsetText;
    answers.sizeText = options.sizeText.value();
    ArgumentFrontEnd frontEnd(std::move(answers), nullptr);
    frame::TCommandFrame frame(frontEnd);
    try {
        frame.Decompress(GroupOf(options));
    } catch (const EAccessViolation& e) {
        // The unpacking ran past the end of the read window: no whole block
        // of that size lies there.
        failure = e.Message();
        return std::nullopt;
    }
    return PackedPart(frame.UnpackResult());
}

// Packs input through the frame into a temporary file and returns the bytes.
ByteArray PackInput(const Options& options, StdStreamFiles& files, const TempFolder& folder) {
    Answers answers;
    answers.inputFile = files.InputPath(options.input);
    answers.outputFile = folder.FilePath("block");
    ArgumentFrontEnd frontEnd(answers, nullptr);
    frame::TCommandFrame frame(frontEnd);
    frame.Compress(GroupOf(options));
    return ReadWholeFile(*answers.outputFile);
}

} // namespace

ReinsertResult Reinsert(const Options& options) {
    const std::string& file = options.into.value();
    ReinsertResult result;
    // The frame converts the same text again; a bad text fails there first.
    result.oldPackedSize = MeasureOldBlock(options, file, result.oldBlockFailure);
    result.offset = frame::StrToInt(options.offsetText);

    StdStreamFiles files;
    TempFolder folder;
    const ByteArray block = PackInput(options, files, folder);
    result.newPackedSize = static_cast<std::int32_t>(block.size());

    if (!options.force) {
        if (!result.oldPackedSize) {
            throw ELimitError("no valid old block lies at offset " + Hex(result.offset) + " of \"" +
                              frame::FullPath(file) + "\" (" + result.oldBlockFailure +
                              "); use --force to write the new block there anyway");
        }
        if (result.newPackedSize > *result.oldPackedSize) {
            throw ELimitError("new block (" + std::to_string(result.newPackedSize) +
                              " bytes) is longer than the old one (" + std::to_string(*result.oldPackedSize) +
                              " bytes) at offset " + Hex(result.offset) +
                              "; use --force to write it over the bytes that follow");
        }
    }

    // Opened for writing without emptying it: only the block's bytes change.
    frame::TFileStream stream(file, frame::FileMode::OpenWrite);
    stream.SetPosition(result.offset);
    stream.WriteBuffer(block.data(), block.size());
    return result;
}

std::string DescribeReinsert(const ReinsertResult& result) {
    std::string text = "Old block at " + Hex(result.offset) + ": ";
    if (result.oldPackedSize) {
        text += std::to_string(*result.oldPackedSize) + " bytes\n";
    } else {
        text += "none (" + result.oldBlockFailure + ")\n";
    }
    text += "New block at " + Hex(result.offset) + ": " + std::to_string(result.newPackedSize) + " bytes\n";
    return text;
}

void RunReinsert(const Options& options) { WriteText(stdout, DescribeReinsert(Reinsert(options))); }

} // namespace velmor::cli
