// The project layer at the size of a big project: 10,000 blocks (every tenth
// a map) spread over a 256 MiB file. Measures loading the table, a check
// (every block unpacked, compared with its block file, and packed again by the
// window's rule to tell whether that gives its bytes) and a build (1,000
// blocks edited and packed again, the plan put into the file).
//
//   velmor_project_bench [--blocks=N] [--file_mib=M] [--project_dir=DIR] [benchmark flags]
//
// With --project_dir it writes the project there instead (GAME.DAT and
// game.toml), for timing the command line on it (see README.md).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "project/BlockCodec.h"
#include "project/BuildPlan.h"
#include "project/ProjectFile.h"
#include "velmor/MapGrid.h"

namespace velmor::bench {
namespace {

using project::BlockKind;

std::size_t gBlocks = 10'000;
std::size_t gFileMib = 256;

constexpr std::int32_t kDataSize = 4'096;

// A block's unpacked bytes: a sprite-like mix of runs and single bytes, or a
// map whose words mostly follow the counter or repeat.
ByteArray BlockBytes(BlockKind kind, std::mt19937& rng) {
    if (kind == BlockKind::Map) {
        ByteArray words(kMapBytes);
        std::uint16_t word = 0;
        for (std::size_t i = 0; i < kMapBytes / 2; ++i) {
            const unsigned pick = rng() % 10;
            word = pick < 5   ? static_cast<std::uint16_t>(i)
                   : pick < 8 ? word
                              : static_cast<std::uint16_t>(rng() & 0x7FFF);
            words[2 * i] = static_cast<std::uint8_t>(word >> 8);
            words[2 * i + 1] = static_cast<std::uint8_t>(word);
        }
        ByteArray grid(kMapBytes);
        CodecOrderToGrid(words, grid);
        return grid;
    }
    ByteArray bytes;
    while (bytes.size() < static_cast<std::size_t>(kDataSize)) {
        if (rng() % 10 < 7) {
            bytes.insert(bytes.end(), 4 + rng() % 60, static_cast<std::uint8_t>(rng()));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    bytes.resize(kDataSize);
    return bytes;
}

// The file, its table's text and the block files as extract would write them.
struct BigProject {
    ByteArray file;
    std::string text;
    std::vector<std::optional<ByteArray>> blockFiles;
};

const BigProject& Project() {
    static const BigProject project = [] {
        BigProject p;
        std::mt19937 rng(2026);
        p.file.resize(gFileMib << 20);
        for (auto& byte : p.file)
            byte = static_cast<std::uint8_t>(rng());
        const std::size_t spacing = p.file.size() / gBlocks;
        p.text = "file = \"GAME.DAT\"\n";
        for (std::size_t i = 0; i < gBlocks; ++i) {
            const BlockKind kind = i % 10 == 9 ? BlockKind::Map : BlockKind::Data;
            ByteArray bytes = BlockBytes(kind, rng);
            const ByteArray packed = project::PackBlock(kind, bytes, false);
            const std::size_t offset = i * spacing;
            std::memcpy(p.file.data() + offset, packed.data(), packed.size());
            p.text += "\n[[block]]\nname = \"b" + std::to_string(i) + "\"\n";
            p.text +=
                kind == BlockKind::Map ? "kind = \"map\"\n" : "size = " + std::to_string(kDataSize) + "\n";
            p.text += "offset = " + std::to_string(offset) + "\n";
            // Room for an edit to grow the block a little.
            p.text += "room = " + std::to_string(packed.size() + 64) + "\n";
            p.blockFiles.emplace_back(std::move(bytes));
        }
        return p;
    }();
    return project;
}

void BM_LoadTable(benchmark::State& state) {
    const BigProject& p = Project();
    for (auto _ : state)
        benchmark::DoNotOptimize(project::LoadProject(p.text, "game.toml"));
    state.counters["blocks"] = static_cast<double>(gBlocks);
}

void BM_Check(benchmark::State& state) {
    const BigProject& p = Project();
    const project::ProjectTable table = project::LoadProject(p.text, "game.toml");
    for (auto _ : state) {
        const auto measured = project::MeasureBlocks(table, p.file);
        const auto plan =
            project::PlanBuild(table, p.file, measured, p.blockFiles, {.compareRepacking = true});
        if (plan.problems != 0) {
            state.SkipWithError("the check found a problem");
            break;
        }
    }
    state.counters["blocks"] = static_cast<double>(gBlocks);
}

void BM_Build(benchmark::State& state) {
    const BigProject& p = Project();
    const project::ProjectTable table = project::LoadProject(p.text, "game.toml");
    // Every tenth block edited: a byte in the middle of it changed.
    auto blockFiles = p.blockFiles;
    for (std::size_t i = 0; i < blockFiles.size(); i += 10) {
        ByteArray& bytes = *blockFiles[i];
        bytes[bytes.size() / 2] ^= 0x01;
    }
    ByteArray file = p.file;
    std::int64_t changed = 0;
    for (auto _ : state) {
        const auto measured = project::MeasureBlocks(table, p.file);
        const auto plan = project::PlanBuild(table, p.file, measured, blockFiles, {});
        if (plan.problems != 0) {
            state.SkipWithError("the build found a problem");
            break;
        }
        project::ApplyPlan(table, plan, file);
        changed = plan.changedBytes;
    }
    state.counters["blocks"] = static_cast<double>(gBlocks);
    state.counters["changed_bytes"] = static_cast<double>(changed);
}

BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

bool WriteProject(const std::string& folder) {
    const BigProject& p = Project();
    std::ofstream file(folder + "/GAME.DAT", std::ios::binary);
    file.write(reinterpret_cast<const char*>(p.file.data()), static_cast<std::streamsize>(p.file.size()));
    std::ofstream table(folder + "/game.toml", std::ios::binary);
    table << p.text;
    return static_cast<bool>(file) && static_cast<bool>(table);
}

} // namespace
} // namespace velmor::bench

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::string projectDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--blocks=", 0) == 0) {
            velmor::bench::gBlocks = std::strtoul(arg.c_str() + 9, nullptr, 10);
        } else if (arg.rfind("--file_mib=", 0) == 0) {
            velmor::bench::gFileMib = std::strtoul(arg.c_str() + 11, nullptr, 10);
        } else if (arg.rfind("--project_dir=", 0) == 0) {
            projectDir = arg.substr(14);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (velmor::bench::gBlocks == 0 || (velmor::bench::gFileMib << 20) / velmor::bench::gBlocks < 8'192) {
        std::fprintf(stderr, "velmor_project_bench: the blocks need 8 KiB of file each\n");
        return 2;
    }
    if (!projectDir.empty()) return velmor::bench::WriteProject(projectDir) ? 0 : 1;
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
