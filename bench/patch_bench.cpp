// The patch writers on a rebuilt file: a file of N MiB in which blocks of 8
// to 64 bytes were rewritten at their places, as a project build leaves it.
// BPS on 16 and 256 MiB with 10,000 changed blocks; IPS on 16 MiB (its
// offsets end there). Counters: the patch's size and the file's bytes a second.
//   velmor_patch_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "project/BpsPatch.h"
#include "project/IpsPatch.h"

namespace velmor::bench {
namespace {

struct Files {
    ByteArray source;
    ByteArray target;
};

// The pair for size MiB and blocks changed blocks, made once.
const Files& FilesFor(std::size_t mib, std::size_t blocks) {
    static std::map<std::pair<std::size_t, std::size_t>, Files> made;
    auto [it, isNew] = made.try_emplace({mib, blocks});
    if (isNew) {
        Files& files = it->second;
        std::mt19937_64 rng(2026);
        files.source.resize(mib << 20);
        for (std::size_t i = 0; i + 8 <= files.source.size(); i += 8) {
            const std::uint64_t word = rng();
            for (int k = 0; k < 8; ++k)
                files.source[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        files.target = files.source;
        const std::size_t stride = files.source.size() / blocks;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t length = 8 + rng() % 57;
            const std::size_t at = b * stride + rng() % (stride - length);
            for (std::size_t k = at; k < at + length; ++k)
                files.target[k] = static_cast<std::uint8_t>(~files.target[k]);
        }
    }
    return it->second;
}

template <typename Write> void Run(benchmark::State& state, Write write) {
    const Files& files =
        FilesFor(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::size_t patchSize = 0;
    for (auto _ : state) {
        const ByteArray patch = write(files);
        patchSize = patch.size();
        benchmark::DoNotOptimize(patch.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.target.size()));
    state.counters["patch_bytes"] = static_cast<double>(patchSize);
}

void Bps(benchmark::State& state) {
    Run(state, [](const Files& files) { return project::WriteBpsPatch(files.source, files.target); });
}

void Ips(benchmark::State& state) {
    Run(state, [](const Files& files) { return project::WriteIpsPatch(files.source, files.target); });
}

BENCHMARK(Bps)
    ->Name("patch/bps")
    ->ArgNames({"mib", "blocks"})
    ->Args({1, 1000})
    ->Args({16, 10000})
    ->Args({256, 10000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ips)
    ->Name("patch/ips")
    ->ArgNames({"mib", "blocks"})
    ->Args({1, 1000})
    ->Args({16, 10000})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmor::bench

BENCHMARK_MAIN();
