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
    // Extra options go after the fixed ones. The exit code is left to the caller, since a test may
    // expect a refusal. The png path is the same in each call, so a picture to compare has to be
    // read before the next draw.
    ToolRun Draw(const std::string& block, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"render", projectFile, block, "--png", png};
        args.insert(args.end(), more.begin(), more.end());
        return RunTool(args);
    }

    // The width and height a PNG file's header gives.
    static std::pair<std::uint32_t, std::uint32_t> SizeOf(const Bytes& file) {
        // Reads four bytes, highest first: 00 00 00 80 gives 128. The two upper bytes are widened
        // before the shift, since a byte promoted to int could overflow when shifted by 24.
        const auto word = [&](std::size_t at) {
            return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | file[at + 2] << 8 |
                   file[at + 3];
        };
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Hex("89 50 4E 47 0D 0A 1A 0A"));
        // IHDR is the first chunk: 8 bytes of signature, 4 of length and 4 of type put the width
        // at 16 and the height at 20, so file needs at least 24 bytes.
        return {word(16), word(20)};
    }

    // In TOML a [block.view] header belongs to the last [[block]] above it, so the view goes to
    // the table's last block, which the tests draw as level. The stream is a temporary, closed at
    // the end of the statement and so before the tool runs.
    void AddView(const std::string& view) { std::ofstream(PathFromUtf8(projectFile), std::ios::app) << view; }

    const std::string png = dir.File("out.png");
};

TEST_F(Render, DrawsABlockAtItsSizeOrScaled) {
    // title: 225 bytes of 4bpp tiles, 7 whole tiles, in one row of 16.
    ToolRun run = Draw("title");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The row is 16 tiles wide though only 7 are drawn: 16 x 8 = 128 pixels. 7 tiles take 224 of
    // the 225 bytes, and the last byte makes no tile.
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
    // Kept without a view, so that the second view replaces the first instead of adding another
    // [block.view] header.
    const std::string table = ReadText(projectFile);
    AddView("[block.view]\ntiles = \"title\"\n");
    ASSERT_EQ(Draw("level").exitCode, 0);
    const Bytes fromBlock = ReadFile(png);
    std::ofstream(PathFromUtf8(projectFile), std::ios::trunc)
        << table << "[block.view]\ntiles = { file = \"gfx/title.png\" }\n";
    const ToolRun run = Draw("level");
    // Without this stop, a refused draw could leave the earlier picture in png and the comparison
    // below would pass.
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

// An indexed PNG file (8 bits a pixel, filter 0, stored deflate blocks),
// with a tRNS chunk when transparent is given.
Bytes IndexedPng(int width, int height, const std::vector<int>& pixels, const Bytes& palette,
                 const Bytes& transparent) {
    // CRC-32 as PNG uses it, a bit at a time. 0 - (c & 1) is all ones when the low bit is set and
    // 0 otherwise, so the polynomial is applied only for a set bit.
    const auto crc = [](const Bytes& bytes) {
        std::uint32_t c = 0xFFFFFFFF;
        for (const std::uint8_t b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    const auto be32 = [](Bytes& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    Bytes png = Hex("89 50 4E 47 0D 0A 1A 0A");
    // The length counts body alone, while the CRC covers the type and body. Chunks are appended in
    // call order, and PNG needs PLTE before tRNS and both before IDAT.
    const auto chunk = [&](const char* type, const Bytes& body) {
        be32(png, static_cast<std::uint32_t>(body.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        be32(png, crc(typed));
    };
    Bytes header;
    be32(header, static_cast<std::uint32_t>(width));
    be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});
    chunk("IHDR", header);
    chunk("PLTE", palette);
    if (!transparent.empty()) chunk("tRNS", transparent);
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x)
            raw.push_back(static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * width + x)]));
    }
    // A zlib header, then one final stored block: its length and the complement, low byte first.
    // For a 16 x 8 picture raw is 8 x 17 = 136 bytes, giving 88 00 77 FF. One block holds at most
    // 65535 bytes, which limits the picture's size.
    Bytes stream{0x78,
                 0x01,
                 0x01,
                 static_cast<std::uint8_t>(raw.size()),
                 static_cast<std::uint8_t>(raw.size() >> 8),
                 static_cast<std::uint8_t>(~raw.size()),
                 static_cast<std::uint8_t>(~raw.size() >> 8)};
    stream.insert(stream.end(), raw.begin(), raw.end());
    // Adler-32 of the rows before they were wrapped, written high byte first, unlike the block's
    // length.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    be32(stream, b << 16 | a);
    chunk("IDAT", stream);
    chunk("IEND", {});
    return png;
}

TEST_F(Render, AnIndexedPngGivesTilesByItsPaletteAndItsColours) {
    // Two 2bpp tiles: pixel values (x + y) % 4 and 3 - x % 4, with index 2
    // transparent (so 0); the PNG's palette the map's colours. The same
    // picture as from a file of the tiles' bytes and one of the colours.
    std::vector<int> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(x < 8 ? (x + y) % 4 : 3 - x % 4);
    const Bytes colours = Hex("10 20 30  F0 80 00  00 FF 00  40 40 C0");
    WriteFile(dir.File("tiles.png"), IndexedPng(16, 8, pixels, colours, Hex("FF FF 00")));
    Bytes chr(32, 0);
    for (int t = 0; t < 2; ++t) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                int value = pixels[static_cast<std::size_t>(y * 16 + 8 * t + x)];
                if (value == 2) value = 0;
                // The leftmost pixel is the highest bit; bit 0 of a value goes to the tile's first
                // 8 bytes and bit 1 to the next 8. The second tile's top row 3 2 1 0 3 2 1 0
                // becomes 3 0 1 0 3 0 1 0, so chr[16] is AA and chr[24] is 88.
                const auto bit = static_cast<std::uint8_t>(0x80 >> x);
                if (value & 1) chr[static_cast<std::size_t>(16 * t + y)] |= bit;
                if (value & 2) chr[static_cast<std::size_t>(16 * t + 8 + y)] |= bit;
            }
        }
    }
    WriteFile(dir.File("tiles.chr"), chr);
    WriteFile(dir.File("colours.pal"), colours);
    const std::string table = ReadText(projectFile);
    // Shared by both draws, so only the sources of tiles and colours differ; one tile bit is
    // enough to number two tiles.
    const std::string view = "[block.view]\nformat = \"2bpp-planar\"\n"
                             "layout = { tile-bits = 1, palette-bits = 0, hflip = 1, vflip = 2 }\n";
    AddView(view +
            "tiles = { file = \"tiles.chr\" }\npalette = { file = \"colours.pal\", format = \"rgb24\" }\n");
    ASSERT_EQ(Draw("level").exitCode, 0);
    const Bytes fromBytes = ReadFile(png);
    std::ofstream(PathFromUtf8(projectFile), std::ios::trunc)
        << table << view << "tiles = { file = \"tiles.png\" }\npalette = { file = \"tiles.png\" }\n";
    const ToolRun run = Draw("level");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(png), fromBytes);
}

TEST_F(Render, RefusalsWriteNothing) {
    fs::create_directory(PathFromUtf8(dir.File("elsewhere")));
    WriteFile(dir.File("elsewhere/chr.bin"), Repeat(1, 64));
    fs::create_directory(PathFromUtf8(dir.File("project")));
    std::error_code linked;
    // The target is read from the link's own folder, so ../elsewhere is the folder beside project.
    // Where links cannot be made, linked holds the error and the case is left out.
    fs::create_directory_symlink("../elsewhere", PathFromUtf8(dir.File("project/gfx")), linked);
    fs::copy_file(PathFromUtf8(projectFile), PathFromUtf8(dir.File("project/game.toml")));
    fs::copy_file(PathFromUtf8(gameFile), PathFromUtf8(dir.File("project/GAME.DAT")));
    std::ofstream(PathFromUtf8(dir.File("project/game.toml")), std::ios::app)
        << "[block.view]\ntiles = { file = \"gfx/chr.bin\" }\n";
    // Only after the copy above, or the copied table would get two views for one block.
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
