// A file of many packed blocks, data and maps, between random filler bytes,
// with each block's place and unpacked bytes: the haystack of the find tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "ByteBuilders.h"
#include "velmor/ByteArray.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"

namespace velmor::testing {

struct PackedBlock {
    bool map = false;
    std::int64_t offset = 0;
    std::int32_t packedSize = 0;
    ByteArray unpacked; // a map: its grid, row order
};

struct PackedBlockFile {
    ByteArray bytes;
    std::vector<PackedBlock> blocks;
};

// Unpacked bytes of every kind the codec meets: noise, runs, text-like
// bytes, runs and literals mixed.
inline ByteArray SampleData(std::mt19937& rng, int shape, std::size_t size) {
    ByteArray bytes(size);
    std::uniform_int_distribution<int> byte(0, 255);
    std::size_t i = 0;
    while (i < size) {
        const std::size_t run = shape == 0 ? 1 : shape == 1 ? 1 + rng() % 300 : 1 + rng() % 12;
        const auto value = static_cast<std::uint8_t>(shape == 2 ? 'a' + rng() % 26 : byte(rng));
        for (std::size_t k = 0; k < run && i < size; ++k)
            bytes[i++] = shape == 3 && k % 2 == 1 ? static_cast<std::uint8_t>(byte(rng)) : value;
    }
    return bytes;
}

// A grid of tiles: counted runs, repeats and literals, some with bit 15 set.
inline ByteArray SampleGrid(std::mt19937& rng) {
    const unsigned seed = rng();
    return Grid([seed](int r, int c) {
        const unsigned h = (seed ^ static_cast<unsigned>(r * 131 + c * 7919)) * 2654435761U;
        if ((h >> 28) < 6) return static_cast<std::uint16_t>(28 * c + r); // the counter's run
        if ((h >> 28) < 10) return static_cast<std::uint16_t>(seed % 64); // a repeated tile
        return static_cast<std::uint16_t>((h >> 8) & 0xFFFF);             // a literal, bit 15 or not
    });
}

// count blocks, every third a map, packed between 1 to 300 filler bytes.
inline PackedBlockFile MakePackedBlockFile(unsigned seed, int count) {
    std::mt19937 rng(seed);
    PackedBlockFile file;
    auto filler = [&] {
        const std::size_t n = 1 + rng() % 300;
        for (std::size_t k = 0; k < n; ++k)
            file.bytes.push_back(static_cast<std::uint8_t>(rng()));
    };
    filler();
    for (int i = 0; i < count; ++i) {
        PackedBlock block;
        block.map = i % 3 == 2;
        ByteArray packed;
        if (block.map) {
            block.unpacked = SampleGrid(rng);
            ByteArray words(kMapBytes);
            GridToCodecOrder(block.unpacked, words);
            packed.resize(kMapBytes);
            packed.resize(static_cast<std::size_t>(TRLE().CompressMap(words, packed, kMapBytes)));
        } else {
            block.unpacked = SampleData(rng, i % 4, 16 + rng() % 3000);
            packed.resize(static_cast<std::size_t>(MaxPackedDataSize(std::ssize(block.unpacked))));
            packed.resize(static_cast<std::size_t>(TRLE().CompressData(
                block.unpacked, packed, static_cast<std::int32_t>(block.unpacked.size()))));
        }
        block.offset = std::ssize(file.bytes);
        block.packedSize = static_cast<std::int32_t>(packed.size());
        file.bytes.insert(file.bytes.end(), packed.begin(), packed.end());
        file.blocks.push_back(std::move(block));
        filler();
    }
    return file;
}

} // namespace velmor::testing
