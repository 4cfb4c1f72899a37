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

#include "frame/FileStream.h"
#include "frame/FrontEnd.h"
#include "velmor/ByteArray.h"
#include "velmor/ErrorTable.h"
#include "velmor/RLE.h"

namespace velmor::frame {

class CommandScope;

// Which group of the window a command runs for.
enum class Group { Data, Map };

// The read window of a decompress: at most this many bytes from the Offset.
inline constexpr std::int32_t kReadWindow = 16'383;
// The largest Size of a decompress: the result pair carries 16-bit counts.
inline constexpr std::int32_t kMaxUnpackedSize = 65'535;
// The largest input of a compress: its length must fit a signed 32-bit count,
inline constexpr std::int64_t kMaxInputSize = 0x7FFF'FFFF;
// and for data also its largest packed size, which the output buffer holds.
inline constexpr std::int64_t kMaxDataInputSize = 2'130'836'486;
static_assert(MaxPackedDataSize(kMaxDataInputSize) <= kMaxInputSize &&
              MaxPackedDataSize(kMaxDataInputSize + 1) > kMaxInputSize);

// The program's own refusals (Russian, like its other own texts).
inline constexpr const char* kMapFileTooShortMessage = ErrorText(ErrorCode::MapFileTooShort);
inline constexpr const char* kMapSizeTooSmallMessage = ErrorText(ErrorCode::MapSizeTooSmall);
inline constexpr const char* kDataInputTooLargeMessage = ErrorText(ErrorCode::DataInputTooLarge);
inline constexpr const char* kMapInputTooLargeMessage = ErrorText(ErrorCode::MapInputTooLarge);

class TCommandFrame {
public:
    // The front end must outlive the frame.
    explicit TCommandFrame(FrontEnd& frontEnd);
    ~TCommandFrame();
    TCommandFrame(const TCommandFrame&) = delete;
    TCommandFrame& operator=(const TCommandFrame&) = delete;

    // Packs a whole file and writes the packed bytes to a new or emptied file.
    void Compress(Group group);
    // Unpacks Size bytes of a block at Offset, appends them to an existing
    // file or writes a new one, and reports the block's size and range.
    void Decompress(Group group);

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
