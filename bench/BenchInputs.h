// Inputs of typical shapes for the codec benchmarks, the same on every run.
#pragma once

#include <cstdint>
#include <random>

#include "velmor/ByteArray.h"

namespace velmor::bench {

// The data codec's shapes. Random: no structure, almost no runs. Runs: runs
// of 1 to 200 equal bytes. Graphics: 70 % of the bytes in runs of 4 to 64,
// the rest literal pixels from a small palette, as in packed images. Mixed:
// text-like literals with short runs, broken by longer runs, as in typical
// program data.
enum class DataShape { Random, Runs, Graphics, Mixed };

inline const char* NameOf(DataShape shape) {
    switch (shape) {
    case DataShape::Random:
        return "random";
    case DataShape::Runs:
        return "runs";
    case DataShape::Graphics:
        return "graphics";
    case DataShape::Mixed:
        return "mixed";
    }
    return "";
}

inline ByteArray MakeData(DataShape shape, std::size_t n) {
    std::mt19937 rng(12345);
    ByteArray out;
    out.reserve(n + 256);
    std::size_t inRuns = 0;
    while (out.size() < n) {
        const auto r = rng();
        switch (shape) {
        case DataShape::Random:
            out.push_back(static_cast<std::uint8_t>(r));
            break;
        case DataShape::Runs:
            out.insert(out.end(), 1 + r % 200, static_cast<std::uint8_t>(r >> 16));
            break;
        case DataShape::Graphics:
            // Keeps the share of bytes in runs at 70 %.
            if (static_cast<double>(inRuns) < 0.7 * static_cast<double>(out.size() + 1)) {
                const std::size_t run = 4 + r % 61;
                out.insert(out.end(), run, static_cast<std::uint8_t>(r >> 16));
                inRuns += run;
            } else {
                out.push_back(static_cast<std::uint8_t>((r >> 8) % 24));
            }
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

// The map codec's grids: 28 x 40 big-endian words in codec (column) order.
enum class MapShape { Zero, RandomWords, Realistic };

inline const char* NameOf(MapShape shape) {
    switch (shape) {
    case MapShape::Zero:
        return "zero";
    case MapShape::RandomWords:
        return "random";
    case MapShape::Realistic:
        return "realistic";
    }
    return "";
}

inline constexpr std::size_t kGridWords = 28 * 40;

// Zero: every word 0. RandomWords: any 16-bit values. Realistic: tiles that
// repeat the cell above, counting sequences of tile numbers and scattered
// other tiles, so that about 60 % of the words take a 2-bit code.
inline ByteArray MakeGrid(MapShape shape, std::size_t words = kGridWords) {
    std::mt19937 rng(54321);
    ByteArray out;
    out.reserve(2 * words);
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint16_t w = 0;
        const auto r = rng();
        if (shape == MapShape::RandomWords) {
            w = static_cast<std::uint16_t>(r);
        } else if (shape == MapShape::Realistic) {
            const unsigned pick = r % 100;
            if (pick < 35) {
                w = previous;
            } else if (pick < 60) {
                w = counter;
            } else {
                w = static_cast<std::uint16_t>(400 + (r >> 8) % 600);
            }
        }
        if (w == counter) ++counter;
        previous = w;
        out.push_back(static_cast<std::uint8_t>(w >> 8));
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return out;
}

} // namespace velmor::bench
