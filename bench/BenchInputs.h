// Inputs of typical shapes for the codec benchmarks, the same on every run.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "velmor/ByteArray.h"

namespace velmor::bench {

enum class DataShape { Random, Runs, Mixed };

// Random: no structure, almost no runs. Runs: runs of 1 to 300 equal bytes.
// Mixed: text-like literals with short runs, broken by longer runs, as in
// typical program data.
inline ByteArray MakeData(DataShape shape, std::size_t n) {
    std::mt19937 rng(12345);
    ByteArray out;
    out.reserve(n + 300);
    while (out.size() < n) {
        const auto r = rng();
        switch (shape) {
        case DataShape::Random:
            out.push_back(static_cast<std::uint8_t>(r));
            break;
        case DataShape::Runs:
            out.insert(out.end(), 1 + r % 300, static_cast<std::uint8_t>(r >> 16));
            break;
        case DataShape::Mixed:
            if (r % 10 == 0) {
                out.insert(out.end(), 3 + (r >> 8) % 60, static_cast<std::uint8_t>(r >> 16));
            } else {
                for (int i = 0; i < 24; ++i) {
                    const auto c = rng();
                    out.insert(out.end(), c % 7 == 0 ? 2 : 1, static_cast<std::uint8_t>(0x20 + c % 64));
                }
            }
            break;
        }
    }
    out.resize(n);
    return out;
}

// Big-endian map words in codec order: runs of tiles with the occasional
// counting sequence, as a map column holds them.
inline ByteArray MakeMapWords(std::size_t words) {
    std::mt19937 rng(54321);
    ByteArray out;
    out.reserve(2 * words + 64);
    std::uint16_t counter = 0;
    while (out.size() < 2 * words) {
        const auto r = rng();
        const std::size_t run = 1 + r % 10;
        for (std::size_t i = 0; i < run; ++i) {
            const std::uint16_t w = r % 5 == 0 ? counter++ : static_cast<std::uint16_t>((r >> 8) % 400);
            out.push_back(static_cast<std::uint8_t>(w >> 8));
            out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        }
    }
    out.resize(2 * words);
    return out;
}

} // namespace velmor::bench
