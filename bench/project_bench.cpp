// The project layer at the size of a big project: 10,000 blocks (every tenth
// a map) spread over a 256 MiB file. Measures loading the table, a check
// (every block unpacked, compared with its block file, and packed again by the
// window's rule to tell whether that gives its bytes) and a build (1,000
// blocks edited and packed again, the plan put into the file).
//
//   velmor_project_bench [--blocks=N] [--file_mib=M] [--project_dir=DIR] [benchmark flags]
//
// With --project_dir it writes the project there instead (GAME.DAT and
// game.toml). With --cli it times the command line (velmor-rle, or the one
// --cli=PATH names) on that project and on a sparse file of --sparse_gib GiB
// (4 by default) with 10 blocks in its first 2 GiB, in a folder of its own
// under $TMPDIR: wall clock, CPU time and peak memory of each command, as a
// table (see README.md).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
std::size_t gSparseGib = 4;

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

// One run of the command line: its exit status, wall clock, CPU time and
// peak resident memory.
struct CliRun {
    int status = -1;
    double wall = 0;
    double cpu = 0;
    double peakMib = 0;
};

CliRun RunCli(const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Spawned: the tool's peak memory counts this program's while they
    // share it, which is small (the projects are made in a child of their
    // own).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CliRun run;
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Every tenth block file of the project in folder edited: a byte in its
// middle changed. Returns how many.
std::size_t EditBlockFiles(const std::string& folder, std::size_t blocks, std::size_t every) {
    std::size_t edited = 0;
    for (std::size_t i = 0; i < blocks; i += every) {
        const std::string path = folder + "/blocks/b" + std::to_string(i) + ".bin";
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff middle = file.tellg() / 2;
        char byte = 0;
        file.seekg(middle);
        file.get(byte);
        file.seekp(middle);
        file.put(static_cast<char>(byte ^ 1));
        edited += file ? 1 : 0;
    }
    return edited;
}

// A sparse file of gSparseGib GiB (holes but for its blocks) with 10 data
// blocks spread over its first 2 GiB.
bool WriteSparseProject(const std::string& folder) {
    std::mt19937 rng(27);
    const int fd = ::open((folder + "/DISC.ISO").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(gSparseGib) << 30) != 0) return false;
    std::string text = "file = \"DISC.ISO\"\n";
    const std::int64_t spacing =
        std::min<std::int64_t>(std::int64_t{2} << 30, std::int64_t(gSparseGib) << 30) / 10;
    for (int i = 0; i < 10; ++i) {
        const ByteArray bytes = BlockBytes(BlockKind::Data, rng);
        const ByteArray packed = project::PackBlock(BlockKind::Data, bytes, false);
        const std::int64_t offset = i * spacing + 4096;
        if (::pwrite(fd, packed.data(), packed.size(), offset) != static_cast<ssize_t>(packed.size()))
            return false;
        text += "\n[[block]]\nname = \"b" + std::to_string(i) + "\"\nsize = " + std::to_string(kDataSize) +
                "\noffset = " + std::to_string(offset) + "\nroom = " + std::to_string(packed.size() + 64) +
                "\n";
    }
    ::close(fd);
    std::ofstream table(folder + "/game.toml", std::ios::binary);
    table << text;
    return static_cast<bool>(table);
}

// The command line on both projects, a line of the table a command.
int RunCliBench(const std::string& tool) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmor-cli-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string root = pattern;
    const std::string dense = root + "/dense";
    const std::string sparse = root + "/sparse";
    std::filesystem::create_directory(dense);
    std::filesystem::create_directory(sparse);
    // Made in a child, so that this program stays small.
    const pid_t maker = ::fork();
    if (maker == 0) ::_exit(WriteProject(dense) && WriteSparseProject(sparse) ? 0 : 1);
    int made = 1;
    if (maker < 0 || ::waitpid(maker, &made, 0) != maker || made != 0) return 1;

    std::printf("| project | command | wall clock | CPU time | peak RSS |\n|---|---|---|---|---|\n");
    bool ok = true;
    auto step = [&](const std::string& name, const std::string& command,
                    const std::vector<std::string>& args) {
        const CliRun run = RunCli(tool, args);
        ok = ok && run.status == 0;
        std::printf("| %s | %s | %.2f s | %.2f s | %.0f MiB |%s\n", name.c_str(), command.c_str(), run.wall,
                    run.cpu, run.peakMib, run.status == 0 ? "" : " (failed)");
        std::fflush(stdout);
    };
    const std::string sparseName = std::to_string(gSparseGib) + " GiB sparse, 10 blocks";
    const std::string sparseTable = sparse + "/game.toml";
    step(sparseName, "extract", {"extract", sparseTable});
    step(sparseName, "check", {"check", sparseTable});
    EditBlockFiles(sparse, 10, 3);
    step(sparseName, "build --output", {"build", "--output", sparse + "/NEW.ISO", sparseTable});
    step(sparseName, "build --patch x.bps", {"build", "--patch", sparse + "/x.bps", sparseTable});
    step(sparseName, "build --in-place", {"build", "--in-place", sparseTable});

    const std::string denseName = std::to_string(gFileMib) + " MiB, " + std::to_string(gBlocks) + " blocks";
    const std::string denseTable = dense + "/game.toml";
    step(denseName, "extract (" + std::to_string(gBlocks) + " block files written)", {"extract", denseTable});
    step(denseName, "check", {"check", denseTable});
    const std::size_t edited = EditBlockFiles(dense, gBlocks, 10);
    const std::string edits = " (" + std::to_string(edited) + " edited)";
    step(denseName, "check" + edits, {"check", denseTable});
    step(denseName, "build --output" + edits, {"build", "--output", dense + "/NEW.DAT", denseTable});
    step(denseName, "build --patch x.bps" + edits, {"build", "--patch", dense + "/x.bps", denseTable});
    step(denseName, "build --in-place" + edits, {"build", "--in-place", denseTable});
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}

} // namespace
} // namespace velmor::bench

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::string projectDir;
    std::string cli;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--blocks=", 0) == 0) {
            velmor::bench::gBlocks = std::strtoul(arg.c_str() + 9, nullptr, 10);
        } else if (arg.rfind("--file_mib=", 0) == 0) {
            velmor::bench::gFileMib = std::strtoul(arg.c_str() + 11, nullptr, 10);
        } else if (arg.rfind("--project_dir=", 0) == 0) {
            projectDir = arg.substr(14);
        } else if (arg.rfind("--sparse_gib=", 0) == 0) {
            velmor::bench::gSparseGib = std::strtoul(arg.c_str() + 13, nullptr, 10);
        } else if (arg == "--cli") {
#ifdef VELMOR_RLE_PATH
            cli = VELMOR_RLE_PATH;
#endif
        } else if (arg.rfind("--cli=", 0) == 0) {
            cli = arg.substr(6);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (velmor::bench::gBlocks == 0 || (velmor::bench::gFileMib << 20) / velmor::bench::gBlocks < 8'192) {
        std::fprintf(stderr, "velmor_project_bench: the blocks need 8 KiB of file each\n");
        return 2;
    }
    if (!projectDir.empty()) return velmor::bench::WriteProject(projectDir) ? 0 : 1;
    if (!cli.empty()) return velmor::bench::RunCliBench(cli);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
