#include "BlockCodec.h"

#include <algorithm>

#include "frame/CommandFrame.h"
#include "velmor/BitStream.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor::web {

UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size) {
    const ByteArray packed(window.begin(), window.end());
    UnpackedBlock block;
    block.bytes.assign(static_cast<std::size_t>(size), 0);
    TRLE codec;
    TResultPair result = 0;
    if (kind == Kind::Map) {
        ByteArray words(static_cast<std::size_t>(size), 0);
        result = codec.DecompressMap(packed, words);
        // Only the grid is kept; what follows it stays zero.
        CodecOrderToGrid(words, block.bytes);
    } else {
        result = codec.DecompressData(packed, block.bytes);
        if (UnpackedPart(result) < size) throw EAccessViolation(std::string(kOverrunMessage));
    }
    block.packedSize = PackedPart(result);
    return block;
}

ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest) {
    const auto length = static_cast<std::int64_t>(unpacked.size());
    if (kind == Kind::Data && length > frame::kMaxDataInputSize) {
        throw ELimitError(frame::kDataInputTooLargeMessage);
    }
    if (length > frame::kMaxInputSize) throw ELimitError(frame::kMapInputTooLargeMessage);
    const auto count = static_cast<std::int32_t>(length);
    const ByteArray input(unpacked.begin(), unpacked.end());

    if (kind == Kind::Map) {
        if (length < static_cast<std::int64_t>(kMapBytes)) throw ELimitError(frame::kMapFileTooShortMessage);
        ByteArray words(input.size(), 0);
        GridToCodecOrder(input, words);
        ByteArray output(input.size());
        const std::int32_t packed =
            shortest ? CompressMapBest(words, output, count) : TRLE().CompressMap(words, output, count);
        output.resize(static_cast<std::size_t>(packed));
        return output;
    }
    ByteArray output(static_cast<std::size_t>(MaxPackedDataSize(count)));
    const std::int32_t packed =
        shortest ? CompressDataBest(input, output, count) : TRLE().CompressData(input, output, count);
    output.resize(static_cast<std::size_t>(packed));
    return output;
}

MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest) {
    const ByteArray packed = PackBlock(Kind::Map, grid, shortest);
    MapCodes result;
    result.packedSize = static_cast<std::int32_t>(packed.size());
    result.codes.assign(static_cast<std::size_t>(kMapRows * kMapColumns), 0);
    // The stream holds one code a word, in codec order (column by column):
    // 0 and 15 bits, 1 0 for the previous word, 1 1 for the counter.
    TBitReader reader(packed);
    for (int column = 0; column < kMapColumns; ++column) {
        for (int row = 0; row < kMapRows; ++row) {
            MapCode code = MapCode::Literal;
            if (reader.ReadBits(1) == 0) {
                reader.ReadBits(15);
            } else {
                code = reader.ReadBits(1) == 0 ? MapCode::Previous : MapCode::Counter;
            }
            result.codes[static_cast<std::size_t>(row * kMapColumns + column)] =
                static_cast<std::uint8_t>(code);
        }
    }
    return result;
}

} // namespace velmor::web
