// The shortest packing, CompressDataBest, on random bytes, on a graphics mix
// (70 % of the bytes in runs of 4 to 64) and on the shared shapes, with the
// fixed rule's CompressData on the same inputs for comparison. The counter
// "saved_pct" tells how much shorter the shortest packing is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "BenchInputs.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor::bench {
namespace {

enum class BestShape { Random, Graphics, Mixed, Runs };

// Graphics: runs of 4 to 64 equal bytes carry 70 % of the bytes, single
// random bytes the rest, as in the pixel rows of sprites and tiles.
ByteArray MakeGraphics(std::size_t n) {
    std::mt19937 rng(777);
    ByteArray out;
    out.reserve(n + 64);
    std::size_t inRuns = 0;
    while (out.size() < n) {
        if (inRuns * 10 < out.size() * 7) {
            const std::size_t run = 4 + rng() % 61;
            out.insert(out.end(), run, static_cast<std::uint8_t>(rng()));
            inRuns += run;
        } else {
            out.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    out.resize(n);
    return out;
}

ByteArray MakeInput(BestShape shape, std::size_t n) {
    switch (shape) {
    case BestShape::Random:
        return MakeData(DataShape::Random, n);
    case BestShape::Graphics:
        return MakeGraphics(n);
    case BestShape::Mixed:
        return MakeData(DataShape::Mixed, n);
    case BestShape::Runs:
        break;
    }
    return MakeData(DataShape::Runs, n);
}

std::int32_t FixedSize(const ByteArray& input, ByteArray& out) {
    TRLE codec;
    return codec.CompressData(input, out, static_cast<std::int32_t>(input.size()));
}

void BM_CompressDataBest(benchmark::State& state, BestShape shape) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const ByteArray input = MakeInput(shape, n);
    ByteArray out(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(n))));
    const std::int32_t fixed = FixedSize(input, out);
    std::int32_t best = 0;
    for (auto _ : state) {
        best = CompressDataBest(input, out, static_cast<std::int32_t>(n));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.counters["ratio"] = static_cast<double>(best) / static_cast<double>(n);
    state.counters["saved_bytes"] = static_cast<double>(fixed - best);
    state.counters["saved_pct"] = 100.0 * static_cast<double>(fixed - best) / static_cast<double>(fixed);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(65536)->Arg(64 << 20)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_CompressDataBest, random, BestShape::Random)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_CompressDataBest, graphics, BestShape::Graphics)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_CompressDataBest, mixed, BestShape::Mixed)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_CompressDataBest, runs, BestShape::Runs)->Apply(Sizes);

} // namespace
} // namespace velmor::bench
