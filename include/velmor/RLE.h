// The codec object TRLE: the data codec (byte packets) and the map codec
// (a 2-bit/16-bit code stream of 16-bit map words). Both formats are
// described in docs/format.md.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "velmor/BitStream.h"
#include "velmor/ByteArray.h"

namespace velmor {

// What both decompress methods return: the unpacked length in the high 16
// bits and the packed bytes consumed in the low 16 bits, each modulo 65,536.
using TResultPair = std::uint32_t;

constexpr TResultPair MakeResultPair(std::uint32_t unpacked, std::uint32_t packed) noexcept {
    return ((unpacked & 0xFFFFU) << 16) | (packed & 0xFFFFU);
}
// The high half: the unpacked length.
constexpr std::uint16_t UnpackedPart(TResultPair pair) noexcept {
    return static_cast<std::uint16_t>(pair >> 16);
}
// The low half: the packed bytes consumed.
constexpr std::uint16_t PackedPart(TResultPair pair) noexcept {
    return static_cast<std::uint16_t>(pair & 0xFFFFU);
}

// The largest packed size of count bytes: one header byte for every started
// 128 input bytes.
constexpr std::int64_t MaxPackedDataSize(std::int64_t count) noexcept {
    return count <= 0 ? 0 : count + (count + 127) / 128;
}

// One codec object serves one codec call: create it, call one method, read
// the result, destroy it. The methods work on the caller's arrays in place
// and never resize them.
class TRLE {
public:
    // A codec whose map packer sends bit-writer overrun lines to
    // OverrunOutput() as it is when the codec is made.
    TRLE();
    // A codec whose map packer sends bit-writer overrun lines to output.
    explicit TRLE(LineOutput& output);
    ~TRLE();
    TRLE(const TRLE&) = delete;
    TRLE& operator=(const TRLE&) = delete;

    // Packs input bytes 0 to count - 1 into output from index 0 and returns
    // the number of packed bytes. A count of 0 or less packs nothing. Throws
    // std::length_error, before touching anything, when count exceeds the
    // input, when the output is shorter than MaxPackedDataSize of the bytes
    // left to pack, or when that size would not fit a 32-bit count.
    std::int32_t CompressData(const ByteArray& input, ByteArray& output, std::int32_t count);
    // The same over memory that is not held in a Byte array, such as an
    // output buffer that was never filled with zeros: only the packed bytes
    // of it are written.
    std::int32_t CompressData(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                              std::int32_t count);

    // Unpacks packets from packed byte 0 into output from index 0 until
    // (output length mod 65,536) bytes are produced. A last packet that
    // reaches beyond that is cut there (its packed bytes still count as
    // consumed); a packed array that ends early stops the unpacking, and the
    // pair then tells the bytes produced so far.
    TResultPair DecompressData(const ByteArray& packed, ByteArray& output);
    // The same over memory that is not held in Byte arrays (a caller's
    // buffers): only the unpacked bytes of output are written.
    TResultPair DecompressData(std::span<const std::uint8_t> packed, std::span<std::uint8_t> output);

    // Length of the run of equal bytes at GetUnpackedPos(), cut at Size and
    // at 128.
    std::uint16_t RunLength() const;

    // Packs words GetUnpackedPos() to (byteCount div 2) - 1 of words (big-endian) into
    // output, which is first cleared; returns the packed bytes. Throws
    // std::length_error, before touching anything, when words holds fewer
    // bytes than the words to pack.
    std::int32_t CompressMap(const ByteArray& words, ByteArray& output, std::int32_t byteCount);

    // Unpacks (output length mod 65,536) div 2 words into output. Raises
    // EAccessViolation when the packed array ends inside a code; the words
    // unpacked before stay in output.
    TResultPair DecompressMap(const ByteArray& packed, ByteArray& output);

    // State, for those who inspect a codec after its call.
    std::int32_t GetUnpackedPos() const noexcept { return UnpackedPos; }
    std::int32_t GetPackedPos() const noexcept { return PackedPos; }
    std::int32_t GetSize() const noexcept { return Size; }
    const TBitReader* GetReader() const noexcept { return Reader.get(); }

private:
    // The bit reader over a packed map, made by DecompressMap.
    std::unique_ptr<TBitReader> Reader;
    // The unpacked side and the packed side of the running call; views of the
    // caller's arrays.
    std::span<const std::uint8_t> Data;
    std::span<const std::uint8_t> Buf;
    // Next index on the unpacked side (bytes; words for the map codec).
    std::int32_t UnpackedPos = 0;
    // Next index on the packed side (bytes).
    std::int32_t PackedPos = 0;
    // Unpacked bytes to pack.
    std::int32_t Size = 0;
    LineOutput& Output;
};

} // namespace velmor
