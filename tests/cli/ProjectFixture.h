// A project for the tests of extract, check and build: GAME.DAT with three
// packed blocks between other bytes, and its table game.toml.
//   title  data, 225 bytes, packed by the window
//   runs   data, 129 equal bytes packed as one repeat (80 41), where the
//          window writes 81 41 00 41: another valid packing than the window's
//   level  map, packed by the window, with 8 spare bytes of room after it
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandCases.h"
#include "TempDir.h"
#include "ToolProcess.h"

#ifdef VELMOR_APPLY_PATCH
#include <sys/wait.h>
#endif

namespace velmor::testing {

class ProjectFixture {
public:
    ProjectFixture() {
        for (int i = 0; i < 60; ++i)
            title.push_back('T');
        for (int i = 0; i < 40; ++i)
            title.push_back(static_cast<std::uint8_t>(1 + 3 * i));
        title.resize(225, 0);
        runs = Repeat('A', 129);
        grid = Grid();

        WriteFile(dir.File("in.bin"), title);
        titlePacked = Pack({"compress", dir.File("in.bin"), "-"});
        WriteFile(dir.File("in.bin"), grid);
        levelPacked = Pack({"compress", "--map", dir.File("in.bin"), "-"});
        std::filesystem::remove(PathFromUtf8(dir.File("in.bin")));

        titleAt = 0x1F0;
        runsAt = titleAt + titlePacked.size() + 3;
        levelAt = runsAt + 2 + 5;
        levelRoom = levelPacked.size() + 8;
        original = Concat({Repeat(0xEE, titleAt), titlePacked, Repeat(0x11, 3), Hex("80 41"), Repeat(0x22, 5),
                           levelPacked, Repeat(0x33, 8), Repeat(0x44, 30)});
        WriteFile(gameFile, original);
        WriteFile(projectFile, "file = \"GAME.DAT\"\n"
                               "\n"
                               "[[block]]\n"
                               "name = \"title\"\n"
                               "offset = \"$1F0\"\n"
                               "size = 225\n"
                               "\n"
                               "[[block]]\n"
                               "name = \"runs\"\n"
                               "offset = " +
                                   std::to_string(runsAt) +
                                   "\n"
                                   "size = 129\n"
                                   "\n"
                                   "[[block]]\n"
                                   "name = \"level\"\n"
                                   "kind = \"map\"\n"
                                   "offset = " +
                                   std::to_string(levelAt) + "\nroom = " + std::to_string(levelRoom) + "\n");
    }

    // A grid whose words follow the counter, with a run of 7s in its last
    // column: it packs small.
    static Bytes Grid() {
        Bytes grid(2240);
        for (std::size_t row = 0; row < 28; ++row) {
            for (std::size_t column = 0; column < 40; ++column) {
                const std::size_t word = column < 39 ? 28 * column + row : 7;
                grid[2 * (40 * row + column)] = static_cast<std::uint8_t>(word >> 8);
                grid[2 * (40 * row + column) + 1] = static_cast<std::uint8_t>(word);
            }
        }
        return grid;
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        testing::WriteFile(path, Bytes(text.begin(), text.end()));
    }
    static void WriteFile(const std::string& path, const Bytes& bytes) { testing::WriteFile(path, bytes); }

    static Bytes Pack(const std::vector<std::string>& args) {
        const ToolRun run = RunTool(args);
        if (run.exitCode != 0) throw std::runtime_error("packing failed: " + run.err);
        return Bytes(run.out.begin(), run.out.end());
    }

    std::string Block(const std::string& name) const { return dir.File("blocks/" + name + ".bin"); }

    // What the tool unpacks from file at offset (a map with --map).
    static Bytes Unpack(const std::string& file, std::size_t offset, std::size_t size, bool map = false) {
        std::vector<std::string> args{"decompress",           "--quiet", "--offset",
                                      std::to_string(offset), "--size",  std::to_string(size)};
        if (map) args.push_back("--map");
        args.push_back(file);
        args.push_back("-");
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Bytes(run.out.begin(), run.out.end());
    }

#ifdef VELMOR_APPLY_PATCH
    // Applies patch to source with the tests' own applier (which shares no
    // code with the writers); the output, or nothing when the applier fails.
    Bytes Apply(const std::string& patch, const std::string& source) const {
        const std::string output = dir.File("applied.bin");
        std::filesystem::remove(PathFromUtf8(output));
        const std::string command = std::string("'") + VELMOR_PYTHON + "' '" + VELMOR_APPLY_PATCH + "' '" +
                                    patch + "' '" + source + "' '" + output + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return ReadFile(output);
    }
#endif

    TempDir dir;
    const std::string gameFile = dir.File("GAME.DAT");
    const std::string projectFile = dir.File("game.toml");
    Bytes title, runs, grid;
    Bytes titlePacked, levelPacked;
    std::size_t titleAt = 0, runsAt = 0, levelAt = 0, levelRoom = 0;
    Bytes original;
};

} // namespace velmor::testing
