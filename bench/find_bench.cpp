// find side by side with the plain way (unpack the dump's length at every
// offset, then compare) over a 32 MiB file of each shape, with a 4 KiB data
// dump packed into its middle and a map grid: the time of the fast scan on
// one core and on two, and of the plain scan, which is measured over the
// first --plain_kib KiB and scaled to the whole file (it runs for minutes
// over all of it). Prints one table; checks that both found the same.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "ReferenceFind.h"
#include "velmor/Find.h"
#include "velmor/RLE.h"

namespace {

using velmor::ByteArray;
using velmor::FindKind;
using velmor::FindMatch;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file: the shape's bytes with the packed dump written over its middle.
ByteArray MakeFile(velmor::bench::DataShape shape, std::size_t size, const ByteArray& packed) {
    ByteArray file = velmor::bench::MakeData(shape, size);
    file.resize(size);
    std::memcpy(file.data() + size / 2, packed.data(), packed.size());
    return file;
}

std::vector<FindMatch> FastScan(const ByteArray& file, const velmor::TFindPattern& pattern, int threads) {
    if (threads == 1) return velmor::FindBlocks(file, 0, file.size(), pattern);
    const std::size_t middle = file.size() / 2;
    auto second = std::async(std::launch::async,
                             [&] { return velmor::FindBlocks(file, middle, file.size(), pattern); });
    std::vector<FindMatch> matches = velmor::FindBlocks(file, 0, middle, pattern);
    const std::vector<FindMatch> rest = second.get();
    matches.insert(matches.end(), rest.begin(), rest.end());
    return matches;
}

std::size_t Option(int argc, char** argv, const char* name, std::size_t fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return std::strtoul(argv[i] + prefix.size(), nullptr, 10);
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    using velmor::bench::DataShape;
    const std::size_t size = Option(argc, argv, "size_mib", 32) << 20;
    const std::size_t plainSize = std::min(size, Option(argc, argv, "plain_kib", 1024) << 10);
    const std::size_t dumpSize = Option(argc, argv, "dump_kib", 4) << 10;

    // The dump: a block of program data (text-like bytes, short runs).
    ByteArray dump = velmor::bench::MakeData(DataShape::Mixed, dumpSize + 7919);
    dump.erase(dump.begin(), dump.begin() + 7919);
    dump.resize(dumpSize);
    ByteArray packed(static_cast<std::size_t>(velmor::MaxPackedDataSize(std::ssize(dump))));
    packed.resize(static_cast<std::size_t>(
        velmor::TRLE().CompressData(dump, packed, static_cast<std::int32_t>(dump.size()))));
    const velmor::TFindPattern pattern(FindKind::Data, dump, static_cast<std::int32_t>(dump.size()));

    std::printf(
        "find: %zu MiB file, %zu-byte data dump (packed %zu bytes); plain scan timed over %zu KiB and "
        "scaled\n\n",
        size >> 20, dump.size(), packed.size(), plainSize >> 10);
    std::printf("%-10s %12s %12s %14s %10s %8s\n", "shape", "fast 1 core", "fast 2 cores", "plain (scaled)",
                "ratio", "found");
    bool agreed = true;
    for (const DataShape shape :
         {DataShape::Random, DataShape::Runs, DataShape::Graphics, DataShape::Mixed}) {
        const ByteArray file = MakeFile(shape, size, packed);
        std::vector<FindMatch> one;
        std::vector<FindMatch> two;
        std::vector<FindMatch> plain;
        const double oneCore = Seconds([&] { one = FastScan(file, pattern, 1); });
        const double twoCores = Seconds([&] { two = FastScan(file, pattern, 2); });
        const std::span<const std::uint8_t> head(file.data(),
                                                 std::min(file.size(), plainSize + velmor::kFindWindow));
        const double plainPart = Seconds([&] {
            plain = velmor::reference::FindBlocksPlain(head, 0, plainSize, FindKind::Data, dump,
                                                       pattern.MinLength());
        });
        const double plainAll = plainPart * static_cast<double>(size) / static_cast<double>(plainSize);
        // The same matches where both looked; the block in the middle found.
        std::vector<FindMatch> fastHead;
        for (const FindMatch& m : one)
            if (static_cast<std::size_t>(m.offset) < plainSize) fastHead.push_back(m);
        const bool found = std::any_of(one.begin(), one.end(), [&](const FindMatch& m) {
            return m.offset == static_cast<std::int64_t>(size / 2);
        });
        agreed = agreed && fastHead == plain && one == two && found;
        std::printf("%-10s %10.3f s %10.3f s %12.1f s %9.0fx %8zu\n", velmor::bench::NameOf(shape), oneCore,
                    twoCores, plainAll, plainAll / oneCore, one.size());
    }
    if (!agreed) {
        std::printf("\nthe fast and the plain scan disagree\n");
        return 1;
    }
    return 0;
}
