// Packs and unpacks data and a map with the installed library and checks
// that both come back.
#include <cstdint>
#include <cstdio>

#include <velmor/ByteArray.h>
#include <velmor/Errors.h>
#include <velmor/MapGrid.h>
#include <velmor/RLE.h>
#include <velmor/RLEBest.h>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "consumer: %s\n", what);
        ++failures;
    }
}

} // namespace

int main() {
    // Data: 130 equal bytes pack to two repeat packets.
    const velmor::ByteArray data(130, 0x41);
    velmor::ByteArray packed(static_cast<std::size_t>(velmor::MaxPackedDataSize(130)));
    const std::int32_t packedLength = velmor::TRLE().CompressData(data, packed, 130);
    Check(packedLength == 4, "data packs to 4 bytes");
    packed.resize(static_cast<std::size_t>(packedLength));
    velmor::ByteArray unpacked(data.size());
    const velmor::TResultPair pair = velmor::TRLE().DecompressData(packed, unpacked);
    Check(unpacked == data, "data comes back");
    Check(velmor::PackedPart(pair) == 4 && velmor::UnpackedPart(pair) == 130, "data counts");

    // The shortest packing: one repeat of 129 and a single byte.
    velmor::ByteArray shortest(static_cast<std::size_t>(velmor::MaxPackedDataSize(130)));
    Check(velmor::CompressDataBest(data, shortest, 130) == 4 && shortest[0] == 0x80, "shortest data packing");

    // Map: a grid whose cells count up column by column packs to 2 bits a cell.
    velmor::ByteArray grid(velmor::kMapBytes);
    for (int r = 0; r < velmor::kMapRows; ++r) {
        for (int c = 0; c < velmor::kMapColumns; ++c) {
            const int cell = 28 * c + r;
            grid[static_cast<std::size_t>(80 * r + 2 * c)] = static_cast<std::uint8_t>(cell >> 8);
            grid[static_cast<std::size_t>(80 * r + 2 * c + 1)] = static_cast<std::uint8_t>(cell & 0xFF);
        }
    }
    velmor::ByteArray words(velmor::kMapBytes);
    velmor::GridToCodecOrder(grid, words);
    velmor::ByteArray packedMap(velmor::kMapBytes);
    const std::int32_t mapLength =
        velmor::TRLE().CompressMap(words, packedMap, static_cast<std::int32_t>(velmor::kMapBytes));
    Check(mapLength == 280, "map packs to 280 bytes");
    velmor::ByteArray unpackedWords(velmor::kMapBytes);
    velmor::TRLE().DecompressMap(packedMap, unpackedWords);
    velmor::ByteArray back(velmor::kMapBytes);
    velmor::CodecOrderToGrid(unpackedWords, back);
    Check(back == grid, "map comes back");

    // A packed map cut short raises the library's own error.
    bool raised = false;
    try {
        velmor::ByteArray cut(packedMap.begin(), packedMap.begin() + 10);
        velmor::TRLE().DecompressMap(cut, unpackedWords);
    } catch (const velmor::EAccessViolation&) {
        raised = true;
    }
    Check(raised, "cut map raises EAccessViolation");

    if (failures == 0) std::puts("consumer: ok");
    return failures == 0 ? 0 : 1;
}
