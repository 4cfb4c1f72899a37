// The data codec timed without a benchmark library, so that the same program
// builds for Linux and for Windows (MinGW, run under wine) and the two builds
// can be set side by side on one machine (bench/windows_side_by_side.sh).
// Where libtiff is at hand (the Linux build), its PackBits runs beside ours on
// the same inputs.
//
//   velmor_codec_timing [--size_mib=N] [--seconds=S] [--unpack_loop=NAME]
//
// Prints the processor's name and the unpacking loop that the codec chose
// for it (how it copies long literals), then one line a case: its name, our GB/s and
// libtiff's ("-" without libtiff). The cases are those of velmor_bench, in
// blocks of 65,535 bytes: packing and unpacking 64 MiB of each shape block by
// block, and unpacking its first 4 blocks (in cache). A case runs passes for
// at least S seconds (0.3 by default), ours and libtiff's in turn, and keeps
// each block's fastest time (FastestBlocks). --unpack_loop runs the unpacking
// loop of that name (loops::UnpackVariants(), e.g. "rep movsb") in place of
// the one chosen at the start.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "DataLoops.h"
#include "ProcessorName.h"
#include "velmor/RLE.h"

#ifdef VELMOR_BENCH_LIBTIFF
#include "LibTiffPackBits.h"
#endif

namespace velmor::bench {
namespace {

constexpr std::size_t kBlock = 65535;
constexpr std::size_t kCachedBlocks = 4;

using Clock = std::chrono::steady_clock;

// One side of a case: unpacks or packs block b of the case's blocks.
using BlockStep = std::function<bool(std::size_t b)>;

// Each side's time for all blocks, the sum of each block's fastest time over
// passes taken in turn. On a machine shared with other programs most long
// passes are cut into by them, but a block of 64 KiB takes microseconds,
// and its fastest time is one that nothing cut into.
std::vector<double> FastestBlocks(const std::vector<BlockStep>& sides, std::size_t blocks, double seconds) {
    std::vector<std::vector<double>> best(sides.size(), std::vector<double>(blocks, 1e30));
    const auto start = Clock::now();
    for (int pass = 0; pass < 5 || std::chrono::duration<double>(Clock::now() - start).count() < seconds;
         ++pass) {
        for (std::size_t s = 0; s < sides.size(); ++s) {
            for (std::size_t b = 0; b < blocks; ++b) {
                const auto t0 = Clock::now();
                if (!sides[s](b)) {
                    std::fprintf(stderr, "a pass failed\n");
                    std::exit(1);
                }
                const double t = std::chrono::duration<double>(Clock::now() - t0).count();
                best[s][b] = std::min(best[s][b], t);
            }
        }
    }
    std::vector<double> total(sides.size(), 0.0);
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (double t : best[s])
            total[s] += t;
    }
    return total;
}

void Report(const std::string& name, std::size_t bytes, const std::vector<double>& best) {
    std::printf("%-24s %8.2f", name.c_str(), static_cast<double>(bytes) / best[0] / 1e9);
    if (best.size() > 1) {
        std::printf(" %8.2f\n", static_cast<double>(bytes) / best[1] / 1e9);
    } else {
        std::printf(" %8s\n", "-");
    }
    std::fflush(stdout);
}

ByteArray Pack(const std::uint8_t* data, std::size_t size) {
    ByteArray packed(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(size))));
    TRLE codec;
    packed.resize(static_cast<std::size_t>(codec.CompressData(std::span<const std::uint8_t>(data, size),
                                                              std::span<std::uint8_t>(packed),
                                                              static_cast<std::int32_t>(size))));
    return packed;
}

} // namespace
} // namespace velmor::bench

int main(int argc, char** argv) {
    using namespace velmor;
    using namespace velmor::bench;
    std::size_t mib = 64;
    double seconds = 0.3;
    std::string unpackLoop;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size_mib=", 0) == 0) {
            mib = std::max<std::size_t>(1, std::strtoull(arg.c_str() + 11, nullptr, 10));
        } else if (arg.rfind("--seconds=", 0) == 0) {
            seconds = std::strtod(arg.c_str() + 10, nullptr);
        } else if (arg.rfind("--unpack_loop=", 0) == 0) {
            unpackLoop = arg.substr(14);
        } else {
            std::fprintf(stderr,
                         "usage: velmor_codec_timing [--size_mib=N] [--seconds=S] [--unpack_loop=NAME]\n");
            return 2;
        }
    }
    if (!unpackLoop.empty()) {
        const auto variants = loops::UnpackVariants();
        const auto named = std::find_if(variants.begin(), variants.end(),
                                        [&](const loops::UnpackVariant& v) { return unpackLoop == v.name; });
        if (named == variants.end() || !named->runsHere()) {
            std::fprintf(stderr, "no unpacking loop \"%s\" that this processor runs\n", unpackLoop.c_str());
            return 2;
        }
        loops::Use({loops::Fastest().pack, named->loop});
    }
    std::printf("processor %s\n", ProcessorName().c_str());
    std::printf("unpacking long literals with %s\n", loops::NameOf(loops::InUse().unpack));
    const std::size_t blocks = 16 * mib;
    for (DataShape shape : {DataShape::Random, DataShape::Runs, DataShape::Graphics}) {
        const ByteArray input = MakeData(shape, blocks * kBlock);
        const std::string name = NameOf(shape);
        ByteArray packedOut(
            static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(input.size()))));
        std::vector<ByteArray> packedBlocks;
        for (std::size_t b = 0; b < blocks; ++b)
            packedBlocks.push_back(Pack(input.data() + b * kBlock, kBlock));
        ByteArray blockOut(kBlock);

        std::vector<BlockStep> pack = {[&](std::size_t b) {
            TRLE codec;
            return codec.CompressData(std::span<const std::uint8_t>(input.data() + b * kBlock, kBlock),
                                      std::span<std::uint8_t>(packedOut),
                                      static_cast<std::int32_t>(kBlock)) > 0;
        }};
        std::vector<BlockStep> unpack = {[&](std::size_t b) {
            TRLE codec;
            return UnpackedPart(codec.DecompressData(packedBlocks[b], blockOut)) == kBlock;
        }};
#ifdef VELMOR_BENCH_LIBTIFF
        TiffPacker tiffPacker(kBlock, 1);
        TiffUnpacker tiffBlocks(packedBlocks, kBlock, 1);
        pack.push_back([&](std::size_t b) { return tiffPacker.Pack(input.data() + b * kBlock) > 0; });
        unpack.push_back([&](std::size_t b) { return tiffBlocks.Unpack(b, blockOut.data(), kBlock); });
#endif
        Report("pack " + name, blocks * kBlock, FastestBlocks(pack, blocks, seconds));
        Report("unpack " + name, blocks * kBlock, FastestBlocks(unpack, blocks, seconds));
        Report("unpack-cached " + name, kCachedBlocks * kBlock,
               FastestBlocks(unpack, kCachedBlocks, seconds));
    }
    return 0;
}
