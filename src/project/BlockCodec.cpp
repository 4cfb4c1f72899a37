#include "project/BlockCodec.h"

#include <algorithm>
#include <string>

#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor::project {
namespace {

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

[[noreturn]] void EndsEarly(std::int32_t size, std::int64_t window, bool fileEnds) {
    throw EBlockError("the packed bytes at its offset end before its " + Bytes(size) +
                      " are unpacked (read from " + Bytes(window) +
                      (fileEnds ? " up to the end of the file)" : ", the read window)"));
}

} // namespace

UnpackedBlock UnpackBlock(std::span<const std::uint8_t> file, BlockKind kind, std::int32_t offset,
                          std::int32_t size) {
    const auto length = static_cast<std::int64_t>(file.size());
    if (offset < 0 || offset >= length) {
        throw EBlockError("its offset $" + IntToHex(offset, 6) + " lies past the end of the file (" +
                          Bytes(length) + ")");
    }
    const std::int64_t window = std::min<std::int64_t>(kReadWindow, length - offset);
    const auto first = file.begin() + offset;
    const ByteArray packed(first, first + window);
    const bool fileEnds = window < kReadWindow;

    UnpackedBlock block;
    TRLE codec;
    if (kind == BlockKind::Map) {
        ByteArray words(static_cast<std::size_t>(size), 0);
        TResultPair result = 0;
        try {
            result = codec.DecompressMap(packed, words);
        } catch (const EAccessViolation&) {
            EndsEarly(size, window, fileEnds);
        }
        block.packedSize = PackedPart(result);
        block.bytes.assign(kMapBytes, 0);
        CodecOrderToGrid(words, block.bytes);
    } else {
        block.bytes.assign(static_cast<std::size_t>(size), 0);
        const TResultPair result = codec.DecompressData(packed, block.bytes);
        if (UnpackedPart(result) < size) EndsEarly(size, window, fileEnds);
        block.packedSize = PackedPart(result);
    }
    return block;
}

ByteArray PackBlock(BlockKind kind, std::span<const std::uint8_t> bytes, bool shortest) {
    const auto count = static_cast<std::int32_t>(bytes.size());
    ByteArray packed;
    if (kind == BlockKind::Map) {
        const ByteArray grid(bytes.begin(), bytes.end());
        ByteArray words(kMapBytes, 0);
        GridToCodecOrder(grid, words);
        packed.assign(kMapBytes, 0); // every word a 16-bit literal at most
        const auto byteCount = static_cast<std::int32_t>(kMapBytes);
        packed.resize(static_cast<std::size_t>(shortest ? CompressMapBest(words, packed, byteCount)
                                                        : TRLE().CompressMap(words, packed, byteCount)));
    } else {
        const ByteArray input(bytes.begin(), bytes.end());
        packed.assign(static_cast<std::size_t>(MaxPackedDataSize(count)), 0);
        packed.resize(static_cast<std::size_t>(shortest ? CompressDataBest(input, packed, count)
                                                        : TRLE().CompressData(input, packed, count)));
    }
    return packed;
}

} // namespace velmor::project
