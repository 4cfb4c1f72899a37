// render end to end: a block of a project drawn into a PNG file of the size
// its view gives (scaled), and refusals that write nothing. The pixels are
// compared with the page's own picture by the browser check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

class Render : public ::testing::Test, public ProjectFixture {
protected:
    ToolRun Draw(const std::string& block, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"render", projectFile, block, "--png", png};
        args.insert(args.end(), more.begin(), more.end());
        return RunTool(args);
    }

    // The width and height a PNG file's header gives.
    static std::pair<std::uint32_t, std::uint32_t> SizeOf(const Bytes& file) {
        const auto word = [&](std::size_t at) {
            return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | file[at + 2] << 8 |
                   file[at + 3];
        };
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Hex("89 50 4E 47 0D 0A 1A 0A"));
        return {word(16), word(20)};
    }

    void AddView(const std::string& view) { std::ofstream(PathFromUtf8(projectFile), std::ios::app) << view; }

    const std::string png = dir.File("out.png");
};

TEST_F(Render, DrawsABlockAtItsSizeOrScaled) {
    // title: 225 bytes of 4bpp tiles, 7 whole tiles, in one row of 16.
    ToolRun run = Draw("title");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "title: 128 x 8 pixels written to " + png + "\n");
    EXPECT_EQ(SizeOf(ReadFile(png)), std::make_pair(128U, 8U));
    // A map with only tiles set: 40 x 28 tiles.
    AddView("[block.view]\ntiles = \"title\"\n");
    run = Draw("level", {"--scale", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SizeOf(ReadFile(png)), std::make_pair(960U, 672U));
}

TEST_F(Render, APngOfTilesDrawsAsTheBlockItWasDrawnFrom) {
    // title's tiles drawn grey into a PNG file, then read back as the map's
    // tiles: the same picture as with the block itself.
    ASSERT_EQ(Draw("title").exitCode, 0);
    fs::create_directory(PathFromUtf8(dir.File("gfx")));
    fs::rename(PathFromUtf8(png), PathFromUtf8(dir.File("gfx/title.png")));
    const std::string table = ReadText(projectFile);
    AddView("[block.view]\ntiles = \"title\"\n");
    ASSERT_EQ(Draw("level").exitCode, 0);
    const Bytes fromBlock = ReadFile(png);
    std::ofstream(PathFromUtf8(projectFile), std::ios::trunc)
        << table << "[block.view]\ntiles = { file = \"gfx/title.png\" }\n";
    const ToolRun run = Draw("level");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(png), fromBlock);
    // Bytes that are no PNG file are refused, and nothing is written.
    fs::remove(PathFromUtf8(png));
    WriteFile(dir.File("gfx/title.png"), Repeat(0x89, 64));
    const ToolRun refused = Draw("level");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("view: tiles: \"gfx/title.png\" is not a PNG file"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(PathFromUtf8(png)));
}

TEST_F(Render, RefusalsWriteNothing) {
    fs::create_directory(PathFromUtf8(dir.File("elsewhere")));
    WriteFile(dir.File("elsewhere/chr.bin"), Repeat(1, 64));
    fs::create_directory(PathFromUtf8(dir.File("project")));
    std::error_code linked;
    fs::create_directory_symlink("../elsewhere", PathFromUtf8(dir.File("project/gfx")), linked);
    fs::copy_file(PathFromUtf8(projectFile), PathFromUtf8(dir.File("project/game.toml")));
    fs::copy_file(PathFromUtf8(gameFile), PathFromUtf8(dir.File("project/GAME.DAT")));
    std::ofstream(PathFromUtf8(dir.File("project/game.toml")), std::ios::app)
        << "[block.view]\ntiles = { file = \"gfx/chr.bin\" }\n";
    AddView("[block.view]\ntiles = \"fonts\"\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases{
        {"NoSuchBlock", {"render", projectFile, "nope", "--png", png}, "no block is named \"nope\""},
        {"NoSuchTiles",
         {"render", projectFile, "level", "--png", png},
         "view: tiles: no block is named \"fonts\""},
    };
    if (!linked) {
        cases.push_back({"LinkOutOfTheProject",
                         {"render", dir.File("project/game.toml"), "level", "--png", png},
                         "file \"gfx/chr.bin\" lies outside the project's folder"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(PathFromUtf8(png)));
    }
}

} // namespace
} // namespace velmor::testing
