// Data codec throughput: CompressData and DecompressData on random, run-heavy
// and mixed input. Unpacking is limited to 65,535 bytes a call, so the larger
// sizes unpack block by block, as a caller must.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchInputs.h"
#include "velmor/RLE.h"

namespace velmor::bench {
namespace {

constexpr std::size_t kBlock = 65535;

void BM_CompressData(benchmark::State& state, DataShape shape) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const ByteArray input = MakeData(shape, n);
    ByteArray out(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(n))));
    std::int32_t packed = 0;
    for (auto _ : state) {
        TRLE codec;
        packed = codec.CompressData(input, out, static_cast<std::int32_t>(n));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(n);
}

// Packs the input in blocks of up to 65,535 bytes, each block on its own.
std::vector<ByteArray> PackBlocks(const ByteArray& input) {
    std::vector<ByteArray> blocks;
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, input.size() - at);
        const ByteArray part(input.begin() + static_cast<std::ptrdiff_t>(at),
                             input.begin() + static_cast<std::ptrdiff_t>(at + n));
        ByteArray packed(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(n))));
        TRLE codec;
        packed.resize(
            static_cast<std::size_t>(codec.CompressData(part, packed, static_cast<std::int32_t>(n))));
        blocks.push_back(std::move(packed));
    }
    return blocks;
}

void BM_DecompressData(benchmark::State& state, DataShape shape) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<ByteArray> blocks = PackBlocks(MakeData(shape, n));
    ByteArray out(kBlock);
    ByteArray lastOut(n % kBlock == 0 ? kBlock : n % kBlock);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            ByteArray& target = i + 1 == blocks.size() ? lastOut : out;
            TRLE codec;
            benchmark::DoNotOptimize(codec.DecompressData(blocks[i], target));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(65536)->Arg(4 << 20); }

BENCHMARK_CAPTURE(BM_CompressData, random, DataShape::Random)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_CompressData, runs, DataShape::Runs)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_CompressData, mixed, DataShape::Mixed)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DecompressData, random, DataShape::Random)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DecompressData, runs, DataShape::Runs)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DecompressData, mixed, DataShape::Mixed)->Apply(Sizes);

} // namespace
} // namespace velmor::bench
