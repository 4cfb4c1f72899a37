#include "cli/Reinsert.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/ArgumentFrontEnd.h"
#include "cli/Commands.h"
#include "cli/StdStreams.h"
#include "frame/CommandFrame.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"
#include "velmor/NumberText.h"
#include "velmor/RLE.h"

namespace velmor::cli {

namespace {

std::string Hex(std::int64_t value) {
    // Appended rather than "$" + ...: GCC 12 at -O3 warns falsely (restrict)
    // on inserting before a temporary string.
    std::string text = "$";
    text += IntToHex(value, 6);
    return text;
}

// "$000100 - $000166": the first and the last byte of size bytes at offset,
// as the decompress report gives a block's range.
std::string Range(std::int32_t offset, std::int64_t size) {
    const std::uint32_t last = static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(size) - 1U;
    return Hex(offset) + " - " + Hex(last);
}

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The packed size of the block at the Offset of file, by a decompress with no
// output; empty, with the reason in failure, when the bytes there do not
// unpack to Size bytes within the read window.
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
        // The unpacking ran past the end of the read window.
        failure = e.Message();
        return std::nullopt;
    }
    return PackedPart(frame.UnpackResult());
}

// Packs the file input through the frame into a scratch file and returns the
// bytes.
ByteArray PackInput(const Options& options, const std::string& input, bool shortest) {
    ScratchFile block;
    Answers answers;
    answers.inputFile = input;
    answers.outputFile = block.Path();
    ArgumentFrontEnd frontEnd(answers, nullptr);
    frame::TCommandFrame frame(frontEnd);
    frame.SetShortestPacking(shortest);
    frame.Compress(GroupOf(options));
    return block.ReadAll();
}

// The bytes of file that block, written at offset, would change: those that
// differ and those past the file's end.
std::int64_t CountChanges(const std::string& file, std::int32_t offset, const ByteArray& block) {
    frame::TFileStream stream(file, frame::FileMode::Input);
    const std::int64_t present =
        std::clamp<std::int64_t>(stream.Size() - offset, 0, static_cast<std::int64_t>(block.size()));
    ByteArray old(static_cast<std::size_t>(present));
    stream.SetPosition(offset);
    stream.ReadBuffer(old.data(), old.size());
    std::int64_t changed = static_cast<std::int64_t>(block.size()) - present;
    for (std::size_t i = 0; i < old.size(); ++i)
        changed += old[i] != block[i] ? 1 : 0;
    return changed;
}

} // namespace

ReinsertResult MeasureReinsert(const Options& options) {
    const std::string& file = options.into.value();
    ReinsertResult result;
    // The frame converts the same text again; a bad text fails there first.
    result.oldPackedSize = MeasureOldBlock(options, file, result.oldBlockFailure);
    result.offset = StrToInt(options.offsetText);

    StdStreamFiles files;
    const std::string input = files.InputPath(options.input);
    result.block = PackInput(options, input, options.best);
    // The shortest size tells whether --best would make a refused block fit.
    result.shortestSize = options.best ? static_cast<std::int32_t>(result.block.size())
                                       : static_cast<std::int32_t>(PackInput(options, input, true).size());
    result.bytesChanged = CountChanges(file, result.offset, result.block);
    return result;
}

std::string DescribeReinsert(const ReinsertResult& result) {
    std::string text = "Old block at ";
    if (result.oldPackedSize) {
        text += Range(result.offset, *result.oldPackedSize) + ": " + Bytes(*result.oldPackedSize) + "\n";
    } else {
        text += Hex(result.offset) + ": none (" + result.oldBlockFailure + ")\n";
    }
    const auto newSize = static_cast<std::int64_t>(result.block.size());
    text += "New block at " + Range(result.offset, newSize) + ": " + Bytes(newSize) + "\n";
    return text;
}

void CheckReinsert(const ReinsertResult& result, const Options& options) {
    if (options.force) return;
    const std::string& file = options.into.value();
    if (!result.oldPackedSize) {
        throw ELimitError("the bytes at offset " + Hex(result.offset) + " of \"" + frame::FullPath(file) +
                          "\" do not unpack to " + options.sizeText.value() + " bytes (" +
                          result.oldBlockFailure + "); use --force to write the new block there anyway");
    }
    const std::int64_t room = *result.oldPackedSize;
    const auto newSize = static_cast<std::int64_t>(result.block.size());
    if (newSize <= room) return;
    std::string message = "new block (" + Bytes(newSize) + (options.best ? ", packed with --best" : "") +
                          ") is " + Bytes(newSize - room) + " longer than the old one (" + Bytes(room) +
                          ") at offset " + Hex(result.offset) + "; ";
    if (!options.best) {
        if (result.shortestSize <= room) {
            message += "--best packs it in " + Bytes(result.shortestSize) + ", which fits; ";
        } else if (result.shortestSize < newSize) {
            message += "--best packs it in " + Bytes(result.shortestSize) + ", still " +
                       Bytes(result.shortestSize - room) + " too long; ";
        } else {
            message += "--best packs it no shorter; ";
        }
    }
    throw ELimitError(message + "use --force to write it over the bytes that follow");
}

std::uint32_t WriteReinsert(const ReinsertResult& result, const Options& options) {
    // Only the block's bytes change, and the file has either all of them or
    // none.
    return frame::WriteBytesInto(options.into.value(), result.offset, result.block);
}

void RunReinsert(const Options& options) {
    const ReinsertResult result = MeasureReinsert(options);
    WriteText(stdout, DescribeReinsert(result));
    CheckReinsert(result, options);
    if (options.dryRun) {
        WriteText(stdout, "Would change " + Bytes(result.bytesChanged) + "; dry run, nothing written\n");
        return;
    }
    const std::uint32_t otherNames = WriteReinsert(result, options);
    WriteText(stdout, "Changed " + Bytes(result.bytesChanged) + "\n");
    if (otherNames > 0) {
        // A new copy took the file's name; its hard links keep the old one.
        WriteText(stdout, "Warning: " + frame::OtherNamesText(options.into.value(), otherNames) + "\n");
    }
}

} // namespace velmor::cli
