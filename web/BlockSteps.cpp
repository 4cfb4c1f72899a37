#include "BlockSteps.h"

#include "frame/BlockCodec.h"
#include "velmor/BitStream.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor::web {
namespace {

frame::Group GroupOf(Kind kind) { return kind == Kind::Map ? frame::Group::Map : frame::Group::Data; }

} // namespace

UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size) {
    const ByteArray packed(window.begin(), window.end());
    UnpackedBlock block;
    block.bytes.assign(static_cast<std::size_t>(size), 0);
    TRLE codec;
    block.packedSize = PackedPart(frame::UnpackBlock(codec, GroupOf(kind), packed, block.bytes));
    return block;
}

ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest) {
    frame::CheckCompressInput(GroupOf(kind), static_cast<std::int64_t>(unpacked.size()));
    const ByteArray input(unpacked.begin(), unpacked.end());
    const auto count = static_cast<std::int32_t>(input.size());
    TRLE codec;
    ByteArray output;
    std::int32_t packed = 0;
    if (kind == Kind::Map) {
        output.resize(input.size());
        packed = frame::PackMap(codec, input, output, shortest);
    } else {
        output.resize(static_cast<std::size_t>(MaxPackedDataSize(count)));
        packed = shortest ? CompressDataBest(input, output, count) : codec.CompressData(input, output, count);
    }
    output.resize(static_cast<std::size_t>(packed));
    return output;
}

MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest) {
    const ByteArray packed = PackBlock(Kind::Map, grid, shortest);
    MapCodes result;
    result.packedSize = static_cast<std::int32_t>(packed.size());
    result.codes.assign(static_cast<std::size_t>(kMapRows * kMapColumns), 0);
    // One code a word, in codec order (column by column): 0 and 15 bits, 1 0
    // for the previous word, 1 1 for the counter.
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
