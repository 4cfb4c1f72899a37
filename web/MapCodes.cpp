#include "MapCodes.h"

#include "block/BlockCodec.h"
#include "velmor/BitStream.h"
#include "velmor/MapGrid.h"

namespace velmor::web {

MapCodes CodeMap(std::span<const std::uint8_t> grid, bool shortest) {
    const ByteArray packed = block::PackBlock(block::Kind::Map, grid, shortest);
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
