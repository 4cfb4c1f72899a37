// Map codec throughput: a 28 x 40 grid (1,120 words, as the map commands pack
// it) and the largest map a single unpack takes, 32,767 words.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchInputs.h"
#include "velmor/RLE.h"

namespace velmor::bench {
namespace {

void BM_CompressMap(benchmark::State& state) {
    const auto words = static_cast<std::size_t>(state.range(0));
    const ByteArray input = MakeMapWords(words);
    ByteArray out(input.size());
    std::int32_t packed = 0;
    for (auto _ : state) {
        TRLE codec;
        packed = codec.CompressMap(input, out, static_cast<std::int32_t>(input.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
}

void BM_DecompressMap(benchmark::State& state) {
    const auto words = static_cast<std::size_t>(state.range(0));
    const ByteArray input = MakeMapWords(words);
    ByteArray packed(input.size());
    {
        TRLE codec;
        packed.resize(static_cast<std::size_t>(
            codec.CompressMap(input, packed, static_cast<std::int32_t>(input.size()))));
    }
    ByteArray out(input.size());
    for (auto _ : state) {
        TRLE codec;
        benchmark::DoNotOptimize(codec.DecompressMap(packed, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_CompressMap)->Arg(1120)->Arg(32767);
BENCHMARK(BM_DecompressMap)->Arg(1120)->Arg(32767);

} // namespace
} // namespace velmor::bench
