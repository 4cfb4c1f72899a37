// The two commands of VELMOR RLE CODEC, compress and decompress, for either
// group (data or map), with the state that they keep between commands.
//
// Compress asks FrontEnd in this order: ChooseInputFile, ChooseOutputFile.
// The input is closed before ChooseOutputFile is asked.
// Decompress: ChooseInputFile, OffsetText, SizeText, ChooseOutputFile,
// ClearClipboard, CopyToClipboard, ShowReport. The input stays open until
// ShowReport has returned.
//
// Every failure is an exception of the velmor::Exception hierarchy; the
// command ends where it arises, with its streams closed and its codec freed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "block/Kind.h"
#include "frame/FileStream.h"
#include "frame/FrontEnd.h"
#include "velmor/ByteArray.h"
#include "velmor/RLE.h"

namespace velmor::frame {

class CommandScope;

// A command runs for the window's data group or its map group: the block
// kind that it packs or unpacks.
using block::Kind;

class TCommandFrame {
public:
    // The front end must outlive the frame.
    explicit TCommandFrame(FrontEnd& frontEnd);
    ~TCommandFrame();
    TCommandFrame(const TCommandFrame&) = delete;
    TCommandFrame& operator=(const TCommandFrame&) = delete;

    // Packs a whole file and writes the packed bytes to a new or emptied file.
    void Compress(Kind kind);
    // Unpacks Size bytes of a block at Offset, appends them to an existing
    // file or writes a new one, and reports the block's size and range.
    void Decompress(Kind kind);

    // When set, a decompress empties an existing output file instead of
    // appending to it (the command-line tool's default).
    void SetReplaceExistingOutput(bool replace) noexcept { replaceExisting_ = replace; }
    // When set, a compress writes the shortest packing (CompressDataBest,
    // CompressMapBest) in place of the window's fixed rule.
    void SetShortestPacking(bool shortest) noexcept { shortestPacking_ = shortest; }

    // The state as the last command left it.
    const ByteArray& InBuffer() const noexcept { return inBuffer_; }
    const ByteArray& OutBuffer() const noexcept { return outBuffer_; }
    // The packed bytes of the last compress (of either group).
    std::span<const std::uint8_t> PackedBytes() const noexcept;
    std::int32_t InLength() const noexcept { return inLength_; }
    std::int32_t PackedLength() const noexcept { return packedLength_; }
    std::int32_t OutLength() const noexcept { return outLength_; }
    std::int32_t Offset() const noexcept { return offset_; }
    TResultPair UnpackResult() const noexcept { return unpackResult_; }

    // Whether a command currently holds its input or output open, or a codec
    // object; for front ends and tests that watch a command from its callbacks.
    bool InStreamOpen() const noexcept { return inStream_ != nullptr; }
    bool OutStreamOpen() const noexcept { return outStream_ != nullptr; }
    bool CodecAlive() const noexcept { return codec_ != nullptr; }

private:
    friend class CommandScope;

    FrontEnd& frontEnd_;
    bool replaceExisting_ = false;
    bool shortestPacking_ = false;

    std::unique_ptr<TFileStream> inStream_;
    std::unique_ptr<TFileStream> outStream_;
    ByteArray inBuffer_;
    ByteArray outBuffer_;
    // The output of a data compress, sized for the largest packed size but
    // never filled with zeros (see Compress).
    std::unique_ptr<std::uint8_t[]> dataOutput_;
    std::int32_t inLength_ = 0;
    std::int32_t packedLength_ = 0;
    std::int32_t outLength_ = 0;
    std::int32_t offset_ = 0;
    std::unique_ptr<TRLE> codec_;
    TResultPair unpackResult_ = 0;
};

} // namespace velmor::frame
