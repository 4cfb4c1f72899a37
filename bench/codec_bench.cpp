// The project's codecs side by side with libtiff's PackBits and memcpy, on
// the same inputs in one process, and the map codec against the plain code it
// replaced. Prints every figure, then a table of medians and ratios.
//
//   velmor_bench [--size_mib=N] [Google Benchmark flags]
//
// Defaults: 64 MiB of data per shape, 5 repetitions in random interleaved
// order; ratios come from the median CPU time of each benchmark. Before any
// timing, both sides must agree on the bytes: libtiff unpacks our packed
// blocks and our whole packed stream to the input, and we unpack libtiff's
// packed rows to the input; a disagreement ends the program with status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "LibTiffPackBits.h"
#include "ProcessorName.h"
#include "ReferenceRLE.h"
#include "velmor/RLE.h"

namespace velmor::bench {
namespace {

// Unpacking takes at most 65,535 bytes a call; the data is cut into blocks of
// that size, which are libtiff's rows.
constexpr std::size_t kBlock = 65535;
// The in-cache unpacking case takes the first blocks of each shape, few
// enough that their packed bytes and the block-sized output (about 330 KiB
// in all) stay in the core's second-level cache from one pass to the next.
constexpr std::size_t kCachedBlocks = 4;

// ---- Data codec ------------------------------------------------------------

// One input shape with everything both sides need, built before the timing.
struct DataCase {
    DataShape shape;
    ByteArray input;
    ByteArray packedOut;              // our output array for packing it whole
    std::vector<ByteArray> ourBlocks; // our packed form of each block
    std::unique_ptr<TiffPacker> tiffPacker;
    std::unique_ptr<TiffUnpacker> tiffBlocks; // our packed blocks as libtiff strips
    ByteArray blockOut = ByteArray(kBlock);
    ByteArray copyOut; // memcpy's destination when packing
};

std::size_t BlockCount(const DataCase& c) { return c.input.size() / kBlock; }

ByteArray Block(const ByteArray& input, std::size_t i) {
    return ByteArray(input.begin() + static_cast<std::ptrdiff_t>(i * kBlock),
                     input.begin() + static_cast<std::ptrdiff_t>((i + 1) * kBlock));
}

ByteArray OurPack(const ByteArray& input) {
    ByteArray packed(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(input.size()))));
    TRLE codec;
    packed.resize(
        static_cast<std::size_t>(codec.CompressData(input, packed, static_cast<std::int32_t>(input.size()))));
    return packed;
}

std::unique_ptr<DataCase> MakeCase(DataShape shape, std::size_t blocks) {
    auto c = std::make_unique<DataCase>();
    c->shape = shape;
    c->input = MakeData(shape, blocks * kBlock);
    c->packedOut.assign(
        static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(c->input.size()))), 0);
    c->copyOut.assign(c->packedOut.size(), 0);
    for (std::size_t i = 0; i < blocks; ++i)
        c->ourBlocks.push_back(OurPack(Block(c->input, i)));
    c->tiffPacker = std::make_unique<TiffPacker>(kBlock, blocks);
    c->tiffBlocks = std::make_unique<TiffUnpacker>(c->ourBlocks, kBlock, 1);
    return c;
}

// Checks that both sides agree on the bytes; prints what disagrees.
bool Agree(DataCase& c) {
    const char* name = NameOf(c.shape);
    const std::size_t blocks = BlockCount(c);
    for (std::size_t i = 0; i < blocks; ++i) {
        const ByteArray expected = Block(c.input, i);
        ByteArray theirs(kBlock);
        if (!c.tiffBlocks->Unpack(i, theirs.data(), kBlock) || theirs != expected) {
            std::fprintf(stderr, "%s: libtiff unpacks our block %zu differently\n", name, i);
            return false;
        }
        ByteArray ours(kBlock);
        TRLE codec;
        if (codec.DecompressData(c.ourBlocks[i], ours) != MakeResultPair(kBlock, c.ourBlocks[i].size()) ||
            ours != expected) {
            std::fprintf(stderr, "%s: we do not unpack our block %zu to the input\n", name, i);
            return false;
        }
    }
    // Our packed stream of the whole input, as one strip of libtiff's.
    {
        TiffUnpacker whole({OurPack(c.input)}, kBlock, blocks);
        ByteArray theirs(c.input.size());
        if (!whole.Unpack(0, theirs.data(), theirs.size()) || theirs != c.input) {
            std::fprintf(stderr, "%s: libtiff unpacks our whole packed input differently\n", name);
            return false;
        }
    }
    // libtiff's packed rows, unpacked by us row by row.
    const std::size_t packedSize = c.tiffPacker->Pack(c.input.data());
    if (packedSize == 0) {
        std::fprintf(stderr, "%s: libtiff could not pack the input\n", name);
        return false;
    }
    const ByteArray theirPacked(c.tiffPacker->Packed(), c.tiffPacker->Packed() + packedSize);
    std::size_t at = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        const ByteArray rest(theirPacked.begin() + static_cast<std::ptrdiff_t>(at),
                             theirPacked.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(theirPacked.size(), at + 2 * kBlock)));
        ByteArray ours(kBlock);
        TRLE codec;
        codec.DecompressData(rest, ours);
        if (codec.GetUnpackedPos() != static_cast<std::int32_t>(kBlock) || ours != Block(c.input, i)) {
            std::fprintf(stderr, "%s: we unpack libtiff's row %zu differently\n", name, i);
            return false;
        }
        at += static_cast<std::size_t>(codec.GetPackedPos());
    }
    if (at != packedSize) {
        std::fprintf(stderr, "%s: libtiff's packed rows do not end where ours do\n", name);
        return false;
    }
    std::printf("agreement on %s data: both sides unpack each other's packed bytes to the input\n", name);
    return true;
}

void SetDataRate(benchmark::State& state, const DataCase& c) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.input.size()));
}

void EncodeOurs(benchmark::State& state, DataCase* c) {
    const auto n = static_cast<std::int32_t>(c->input.size());
    for (auto _ : state) {
        TRLE codec;
        benchmark::DoNotOptimize(codec.CompressData(c->input, c->packedOut, n));
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

void EncodeLibTiff(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        if (c->tiffPacker->Pack(c->input.data()) == 0) state.SkipWithError("libtiff failed");
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

void EncodeMemcpy(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        std::memcpy(c->copyOut.data(), c->input.data(), c->input.size());
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

void DecodeOurs(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        for (const ByteArray& block : c->ourBlocks) {
            TRLE codec;
            benchmark::DoNotOptimize(codec.DecompressData(block, c->blockOut));
        }
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

void DecodeLibTiff(benchmark::State& state, DataCase* c) {
    const std::size_t blocks = BlockCount(*c);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks; ++i) {
            if (!c->tiffBlocks->Unpack(i, c->blockOut.data(), kBlock)) state.SkipWithError("libtiff failed");
        }
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

// The same traffic as unpacking: the input read once, block by block, into
// one block-sized output.
void DecodeMemcpy(benchmark::State& state, DataCase* c) {
    const std::size_t blocks = BlockCount(*c);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks; ++i)
            std::memcpy(c->blockOut.data(), c->input.data() + i * kBlock, kBlock);
        benchmark::ClobberMemory();
    }
    SetDataRate(state, *c);
}

// In cache: the first kCachedBlocks blocks unpacked over and over, so that
// neither side waits for main memory and the codec alone is timed.
void SetCachedRate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kCachedBlocks * kBlock));
}

void CachedDecodeOurs(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCachedBlocks; ++i) {
            TRLE codec;
            benchmark::DoNotOptimize(codec.DecompressData(c->ourBlocks[i], c->blockOut));
        }
        benchmark::ClobberMemory();
    }
    SetCachedRate(state);
}

void CachedDecodeLibTiff(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCachedBlocks; ++i) {
            if (!c->tiffBlocks->Unpack(i, c->blockOut.data(), kBlock)) state.SkipWithError("libtiff failed");
        }
        benchmark::ClobberMemory();
    }
    SetCachedRate(state);
}

void CachedDecodeMemcpy(benchmark::State& state, DataCase* c) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCachedBlocks; ++i)
            std::memcpy(c->blockOut.data(), c->input.data() + i * kBlock, kBlock);
        benchmark::ClobberMemory();
    }
    SetCachedRate(state);
}

// ---- Map codec -------------------------------------------------------------

struct MapCase {
    MapShape shape;
    ByteArray grid;
    ByteArray packed;
    ByteArray out;
    double shortShare = 0; // share of words with a 2-bit code
};

std::unique_ptr<MapCase> MakeMapCase(MapShape shape) {
    auto c = std::make_unique<MapCase>();
    c->shape = shape;
    c->grid = MakeGrid(shape);
    c->out.assign(c->grid.size(), 0);
    c->packed.assign(c->grid.size(), 0);
    TRLE codec;
    const auto bytes = static_cast<std::size_t>(
        codec.CompressMap(c->grid, c->packed, static_cast<std::int32_t>(c->grid.size())));
    c->packed.resize(bytes);
    // bits = 2 x short + 16 x (words - short), rounded up to whole bytes.
    const double words = static_cast<double>(kGridWords);
    c->shortShare = std::clamp((16.0 * words - 8.0 * static_cast<double>(bytes)) / 14.0 / words, 0.0, 1.0);
    return c;
}

bool MapAgrees(const MapCase& c) {
    ByteArray ours(c.grid.size());
    ByteArray before(c.grid.size());
    TRLE fast;
    reference::ReferenceRLE plain;
    const bool same = fast.CompressMap(c.grid, ours, static_cast<std::int32_t>(c.grid.size())) ==
                          plain.CompressMap(c.grid, before, static_cast<std::int32_t>(c.grid.size())) &&
                      ours == before;
    ByteArray back(c.grid.size());
    ByteArray backBefore(c.grid.size());
    TRLE fast2;
    reference::ReferenceRLE plain2;
    if (!same || fast2.DecompressMap(c.packed, back) != plain2.DecompressMap(c.packed, backBefore) ||
        back != backBefore) {
        std::fprintf(stderr, "%s grid: the map codec differs from the plain code\n", NameOf(c.shape));
        return false;
    }
    return true;
}

template <class Codec> void CompressMapWith(benchmark::State& state, MapCase* c) {
    const auto n = static_cast<std::int32_t>(c->grid.size());
    for (auto _ : state) {
        Codec codec;
        benchmark::DoNotOptimize(codec.CompressMap(c->grid, c->out, n));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kGridWords));
}

template <class Codec> void DecompressMapWith(benchmark::State& state, MapCase* c) {
    for (auto _ : state) {
        Codec codec;
        benchmark::DoNotOptimize(codec.DecompressMap(c->packed, c->out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kGridWords));
}

// ---- Report ----------------------------------------------------------------

// Shows every run as the console reporter does and keeps the median CPU time
// of each benchmark (the only run when there is one) for the table.
class SideBySideReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            // GetAdjustedCPUTime is in the benchmark's own time unit.
            const double nanoseconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = nanoseconds;
                repetitions_ = std::max<std::int64_t>(repetitions_, run.repetitions);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                medians_[name] = nanoseconds;
            }
        }
    }

    // Median CPU time of a benchmark in nanoseconds, or 0 when it did not run.
    double Median(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? 0.0 : it->second;
    }
    std::int64_t Repetitions() const { return repetitions_; }

private:
    std::map<std::string, double> medians_;
    std::int64_t repetitions_ = 1;
};

double PerSecond(double amount, double nanoseconds) {
    return nanoseconds > 0 ? amount / nanoseconds * 1e9 : 0;
}

double Ratio(double fasterTime, double slowerTime) {
    return fasterTime > 0 && slowerTime > 0 ? slowerTime / fasterTime : 0;
}

void PrintTable(const SideBySideReporter& r, const std::vector<std::unique_ptr<DataCase>>& data,
                const std::vector<std::unique_ptr<MapCase>>& maps) {
    std::printf("\nProcessor: %s\n", ProcessorName().c_str());
    std::printf(
        "Medians of %lld interleaved runs, CPU time; GB/s = 10^9 bytes of unpacked data a second.\n",
        static_cast<long long>(r.Repetitions()));
    std::printf("%-22s %10s %12s %11s %13s %12s\n", "data", "ours GB/s", "libtiff GB/s", "memcpy GB/s",
                "ours/libtiff", "ours/memcpy");
    for (const char* direction : {"encode", "decode", "decode-cached"}) {
        for (const auto& c : data) {
            const std::string base = std::string("data/") + direction + "/" + NameOf(c->shape) + "/";
            const double ours = r.Median(base + "ours");
            const double tiff = r.Median(base + "libtiff");
            const double copy = r.Median(base + "memcpy");
            if (ours == 0) continue; // filtered out
            const bool cached = std::strcmp(direction, "decode-cached") == 0;
            const auto bytes = static_cast<double>(cached ? kCachedBlocks * kBlock : c->input.size());
            std::printf("%-22s %10.2f %12.2f %11.2f %12.2fx %11.2fx\n",
                        (std::string(direction) + " " + NameOf(c->shape)).c_str(),
                        PerSecond(bytes, ours) / 1e9, PerSecond(bytes, tiff) / 1e9,
                        PerSecond(bytes, copy) / 1e9, Ratio(ours, tiff), Ratio(ours, copy));
        }
    }
    std::printf("\n%-22s %16s %18s %13s %12s\n", "map, 1,120-word grid", "ours M words/s", "before M words/s",
                "ours/before", "2-bit codes");
    for (const char* direction : {"compress", "decompress"}) {
        for (const auto& c : maps) {
            const std::string base = std::string("map/") + direction + "/" + NameOf(c->shape) + "/";
            const double ours = r.Median(base + "ours");
            const double before = r.Median(base + "before");
            if (ours == 0) continue;
            const auto words = static_cast<double>(kGridWords);
            std::printf("%-22s %16.0f %18.0f %12.1fx %11.0f%%\n",
                        (std::string(direction) + " " + NameOf(c->shape)).c_str(),
                        PerSecond(words, ours) / 1e6, PerSecond(words, before) / 1e6, Ratio(ours, before),
                        100.0 * c->shortShare);
        }
    }
}

} // namespace
} // namespace velmor::bench

int main(int argc, char** argv) {
    using namespace velmor::bench;
    // Our defaults first, so that the same flags on the command line win.
    std::vector<std::string> defaults = {"--benchmark_repetitions=5",
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_display_aggregates_only=true"};
    std::vector<char*> args = {argv[0]};
    for (std::string& d : defaults)
        args.push_back(d.data());
    std::size_t mib = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size_mib=", 0) == 0) {
            mib = std::max<std::size_t>(1, std::strtoull(arg.c_str() + 11, nullptr, 10));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    // 16 blocks of 65,535 bytes are 1 MiB less 16 bytes.
    const std::size_t blocks = 16 * mib;
    std::vector<std::unique_ptr<DataCase>> data;
    for (DataShape shape : {DataShape::Random, DataShape::Runs, DataShape::Graphics}) {
        data.push_back(MakeCase(shape, blocks));
        if (!Agree(*data.back())) return 1;
    }
    std::vector<std::unique_ptr<MapCase>> maps;
    for (MapShape shape : {MapShape::Zero, MapShape::RandomWords, MapShape::Realistic}) {
        maps.push_back(MakeMapCase(shape));
        if (!MapAgrees(*maps.back())) return 1;
    }

    for (const auto& c : data) {
        DataCase* p = c.get();
        const std::string shape = NameOf(c->shape);
        benchmark::RegisterBenchmark(("data/encode/" + shape + "/ours").c_str(), EncodeOurs, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/encode/" + shape + "/libtiff").c_str(), EncodeLibTiff, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/encode/" + shape + "/memcpy").c_str(), EncodeMemcpy, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/decode/" + shape + "/ours").c_str(), DecodeOurs, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/decode/" + shape + "/libtiff").c_str(), DecodeLibTiff, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/decode/" + shape + "/memcpy").c_str(), DecodeMemcpy, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("data/decode-cached/" + shape + "/ours").c_str(), CachedDecodeOurs, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("data/decode-cached/" + shape + "/libtiff").c_str(),
                                     CachedDecodeLibTiff, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("data/decode-cached/" + shape + "/memcpy").c_str(), CachedDecodeMemcpy,
                                     p)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& c : maps) {
        MapCase* p = c.get();
        const std::string shape = NameOf(c->shape);
        benchmark::RegisterBenchmark(("map/compress/" + shape + "/ours").c_str(),
                                     CompressMapWith<velmor::TRLE>, p);
        benchmark::RegisterBenchmark(("map/compress/" + shape + "/before").c_str(),
                                     CompressMapWith<velmor::reference::ReferenceRLE>, p);
        benchmark::RegisterBenchmark(("map/decompress/" + shape + "/ours").c_str(),
                                     DecompressMapWith<velmor::TRLE>, p);
        benchmark::RegisterBenchmark(("map/decompress/" + shape + "/before").c_str(),
                                     DecompressMapWith<velmor::reference::ReferenceRLE>, p);
    }

    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter, data, maps);
    benchmark::Shutdown();
    return 0;
}
