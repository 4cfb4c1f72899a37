// Tiles drawn from bytes: every tile format read back against an encoder
// written from the formats' descriptions, the palettes' colours, a map's
// words (tile, palette, flips, tiles past the set), the [block.view] table
// and a project's block drawn as velmor-rle render draws it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "project/BlockCodec.h"
#include "project/BlockPicture.h"
#include "project/ProjectFile.h"
#include "project/TileImage.h"
#include "project/TileRender.h"
#include "velmor/MapGrid.h"

namespace velmor::project {
namespace {

using Pixels = std::function<int(int x, int y)>;

// Pixel x = 0 is the byte's highest bit: x = 0 sets 0x80, x = 7 sets 0x01. It only turns bits on;
// a zero leaves the byte as it was, so the buffer must start cleared.
void SetBit(std::vector<std::uint8_t>& bytes, std::size_t at, int x, int bit) {
    if (bit) bytes[at] = static_cast<std::uint8_t>(bytes[at] | (0x80 >> x));
}

// One tile of format holding pixels, written as the format's description
// says, plane by plane or nibble by nibble.
std::vector<std::uint8_t> EncodeTile(TileFormat format, const Pixels& pixels) {
    // Every case below except Bpp8 ORs its bits in, so the tile has to start as zeros.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(TileBytes(format)), 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // pixels must return a value that fits the format. The planar cases mask each bit, but
            // the two nibble cases shift v as it is, and a value above 15 could spill into the
            // neighbouring pixel.
            const int v = pixels(x, y);
            switch (format) {
            case TileFormat::Bpp1:
                SetBit(out, y, x, v & 1);
                break;
            // All eight rows of bit 0 come first, then all eight of bit 1: row 3 lies in bytes 3
            // and 11.
            case TileFormat::Bpp2Planar:
                SetBit(out, y, x, v & 1);
                SetBit(out, 8 + y, x, v >> 1 & 1);
                break;
            // The two planes of a row lie side by side: row 3 lies in bytes 6 and 7.
            case TileFormat::Bpp2Interleaved:
                SetBit(out, 2 * y, x, v & 1);
                SetBit(out, 2 * y + 1, x, v >> 1 & 1);
                break;
            // Bits 0 and 1 fill the first 16 bytes in pairs, bits 2 and 3 the next 16 in the same
            // way. Row 7 lies in bytes 14, 15, 30 and 31.
            case TileFormat::Bpp4Interleaved:
                SetBit(out, 2 * y, x, v & 1);
                SetBit(out, 2 * y + 1, x, v >> 1 & 1);
                SetBit(out, 16 + 2 * y, x, v >> 2 & 1);
                SetBit(out, 16 + 2 * y + 1, x, v >> 3 & 1);
                break;
            // Two pixels a byte, the left one in the low nibble: pixels 1, 2 give 0x21.
            case TileFormat::Bpp4Linear:
                out[4 * y + x / 2] = static_cast<std::uint8_t>(out[4 * y + x / 2] | v << (x % 2 ? 4 : 0));
                break;
            // The same bytes with the nibbles swapped, the left pixel high: pixels 1, 2 give 0x12.
            case TileFormat::Bpp4LinearHigh:
                out[4 * y + x / 2] = static_cast<std::uint8_t>(out[4 * y + x / 2] | v << (x % 2 ? 0 : 4));
                break;
            case TileFormat::Bpp8:
                out[8 * y + x] = static_cast<std::uint8_t>(v);
                break;
            }
        }
    }
    return out;
}

// A palette whose colour i is (i mod 256, i / 256, 7): red tells the index.
std::vector<Rgb> IndexPalette(int count) {
    // Entries stay distinct up to 65536: colour 300 is (44, 1, 7). The fixed blue of 7 also keeps
    // colour 0 apart from plain black.
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 7});
    return palette;
}

// Rows follow each other without padding, three bytes a pixel: in a picture 16 wide, pixel (8, 1)
// starts at byte 72. There is no range check, so callers assert the size first or stay inside a
// size they know.
Rgb At(const Picture& picture, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
    return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

TEST(TileRender, EveryFormatReadsBackWhatItsDescriptionWrites) {
    struct Case {
        const char* name;
        // The number of pixel values the format can hold, two to the power of its bits. It also
        // bounds the patterns below, as EncodeTile requires.
        int values;
    };
    for (const Case& c :
         {Case{"1bpp", 2}, Case{"2bpp-planar", 4}, Case{"2bpp-interleaved", 4}, Case{"4bpp-interleaved", 16},
          Case{"4bpp-linear", 16}, Case{"4bpp-linear-high", 16}, Case{"8bpp", 256}}) {
        SCOPED_TRACE(c.name);
        TileFormat format{};
        ASSERT_TRUE(TileFormatNamed(c.name, format));
        EXPECT_EQ(TileFormatName(format), std::string(c.name));
        EXPECT_EQ(1 << BitsPerPixel(format), c.values);
        // Two tiles, every pixel different where the format allows.
        const Pixels first = [&](int x, int y) { return (x * 3 + y * 5) % c.values; };
        // Differs from the first pattern at (0, 0), 1 against 0, so tiles drawn in the wrong order
        // fail at once. In 1bpp the second tile is the exact inverse of the first.
        const Pixels second = [&](int x, int y) { return (x + 7 * y + 1) % c.values; };
        std::vector<std::uint8_t> bytes = EncodeTile(format, first);
        const std::vector<std::uint8_t> more = EncodeTile(format, second);
        bytes.insert(bytes.end(), more.begin(), more.end());

        // 256 colours cover even 8bpp, and no index passes 255, so the red byte alone gives back
        // the pixel value.
        const Picture picture = RenderTiles({format, bytes, IndexPalette(256)}, 2);
        ASSERT_EQ(picture.width, 16);
        ASSERT_EQ(picture.height, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(At(picture, x, y).r, first(x, y)) << x << "," << y;
                ASSERT_EQ(At(picture, 8 + x, y).r, second(x, y)) << x << "," << y;
            }
        }
    }
}

// The bgr15 word is stored low byte first: 0x1F, 0x40 is 0x401F, with red in the low five bits and
// blue in the high ones. Five bits are stretched to the full range, so 31 becomes 255 and 16
// becomes 132.
TEST(TileRender, PalettesGiveTheirColoursAndTheRampIsGrey) {
    // bgr15: red 31, green 0, blue 16; rgb9: red 7, green 1, blue 0; rgb24.
    EXPECT_EQ(ReadPalette(std::vector<std::uint8_t>{0x1F, 0x40}, PaletteFormat::Bgr15),
              (std::vector<Rgb>{{255, 0, 132}}));
    // This word is stored high byte first: 0x002E has red 7 in bits 1 to 3 and green 1 in bits 5
    // to 7. Of seven steps, one is 255 / 7, which gives 36.
    EXPECT_EQ(ReadPalette(std::vector<std::uint8_t>{0x00, 0x2E}, PaletteFormat::Rgb9),
              (std::vector<Rgb>{{255, 36, 0}}));
    // Seven bytes hold two whole colours; the odd byte at the end is dropped.
    EXPECT_EQ(ReadPalette(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}, PaletteFormat::Rgb24),
              (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
    // Four values spread evenly from black to white, 255 / 3 = 85 apart.
    EXPECT_EQ(GreyRamp(TileFormat::Bpp2Planar),
              (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
}

TEST(TileRender, AMapDrawsEachWordsTileWithItsPaletteAndFlips) {
    // Tile 1: pixel (x, y) = x + 8 * (y % 2), so flips show.
    std::vector<std::uint8_t> tiles(32, 0);
    // Odd rows are 8 higher than even ones, so a vertical flip shows as well: row 0 then takes row
    // 7, whose values start at 8.
    const std::vector<std::uint8_t> one =
        EncodeTile(TileFormat::Bpp4Interleaved, [](int x, int y) { return x + 8 * (y % 2); });
    tiles.insert(tiles.end(), one.begin(), one.end());
    const MapLayout layout; // tile bits 0-9, palette 10-12, hflip 14, vflip 15
    // Cells not set below stay word 0: tile 0, palette 0, no flips.
    std::vector<std::uint8_t> grid(kMapBytes, 0);
    // Cells count along the rows, so kMapColumns is the first cell of the second row. A map word
    // is stored high byte first, unlike a bgr15 colour.
    const auto put = [&](int cell, std::uint16_t word) {
        grid[2 * cell] = static_cast<std::uint8_t>(word >> 8);
        grid[2 * cell + 1] = static_cast<std::uint8_t>(word);
    };
    put(0, 0x0001);                    // tile 1, palette 0
    // 0x0C00 >> 10 is 3. Each palette has 16 colours at 4 bits a pixel, so this cell draws from
    // colour 48 on.
    put(1, 0x0C01);                    // palette 3
    put(2, 0x4001);                    // flipped horizontally
    // The set has tiles 0 and 1 only, so 2 is the first number past its end.
    put(3, 0x0002);                    // past the set: empty
    put(kMapColumns, 0x03FF | 0x0400); // past the set, palette 1
    // 128 colours are the eight palettes of 16 that three palette bits can choose.
    const Picture picture = RenderMap(grid, kMapRows, kMapColumns,
                                      {TileFormat::Bpp4Interleaved, tiles, IndexPalette(128)}, layout);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 224);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int v = x + 8 * (y % 2);
            ASSERT_EQ(At(picture, x, y).r, v);
            ASSERT_EQ(At(picture, 8 + x, y).r, 48 + v);
            // Only the column is mirrored; the row term is the same as in the unflipped cell.
            ASSERT_EQ(At(picture, 16 + x, y).r, 7 - x + 8 * (y % 2));
            ASSERT_EQ(At(picture, 24 + x, y).r, 0);
            // An empty cell is filled with colour 0 of its own palette, not of palette 0: palette
            // 1 starts at colour 16.
            ASSERT_EQ(At(picture, x, 8 + y).r, 16);
        }
    }
    // A flip at bit 13 where the layout says so; the grey ramp without a palette.
    put(0, 0x2001);
    // The last number puts the vertical flip at bit 13, which the default layout gives no meaning.
    // Without a palette the 16 values are greys 17 apart, so value 8 is 136.
    const Picture flipped =
        RenderMap(grid, kMapRows, kMapColumns, {TileFormat::Bpp4Interleaved, tiles, {}}, {10, 10, 3, 14, 13});
    EXPECT_EQ(At(flipped, 0, 0), (Rgb{136, 136, 136})); // row 7 of the tile: 8 + 0
    EXPECT_EQ(ScalePicture(flipped, 3).width, 960);
    // Pixel (2, 2) is the far corner of the 3 x 3 square that pixel (0, 0) grows into.
    EXPECT_EQ(At(ScalePicture(flipped, 3), 2, 2), At(flipped, 0, 0));
}

// A file holding a font of 4bpp tiles, a palette and a map, and its table.
struct TileProject {
    // The packed blocks one after another. The offsets in text point into these bytes, so the two
    // must come from the same MakeTileProject call.
    std::vector<std::uint8_t> file;
    std::string text;
};

TileProject MakeTileProject(const std::string& view) {
    TileProject project;
    // Every row is 0 to 7, so a drawn pixel's colour tells its column.
    const std::vector<std::uint8_t> font =
        EncodeTile(TileFormat::Bpp4Interleaved, [](int x, int) { return x; });
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {static_cast<std::uint8_t>(i), 0, 0});
    std::vector<std::uint8_t> grid(kMapBytes, 0);
    // The low byte of cell 1's word; the high byte stays 0.
    grid[3] = 5; // cell 1: tile 5, past the font: empty
    // Appends the packed block and returns where it starts, which is the file's size before the
    // insert. The language does not fix the order in which the three calls in the expression below
    // run, but each returns its own offset, so text and file agree in any order.
    const auto add = [&](BlockKind kind, const std::vector<std::uint8_t>& bytes) {
        const std::size_t offset = project.file.size();
        const ByteArray packed = PackBlock(kind, bytes, false);
        project.file.insert(project.file.end(), packed.begin(), packed.end());
        return std::to_string(offset);
    };
    project.text =
        "file = \"game.dat\"\n[[block]]\nname = \"font\"\nsize = 32\noffset = " + add(BlockKind::Data, font) +
        "\n[[block]]\nname = \"colours\"\nsize = 48\noffset = " + add(BlockKind::Data, palette) +
        "\n[[block]]\nname = \"level\"\nkind = \"map\"\noffset = " + add(BlockKind::Map, grid) + "\n" + view;
    return project;
}

// These two stand in for the readers where a view needs none. If drawing asks for a file after
// all, the exception fails the test.
ByteArray NoFiles(const std::string& path) { throw EProjectError("no file " + path); }
TileImage NoImages(const std::string& path) { throw EProjectError("no picture " + path); }

TEST(BlockPicture, AMapDrawsWithTheTilesAndPaletteItsViewNames) {
    const TileProject project = MakeTileProject(
        "[block.view]\ntiles = \"font\"\nformat = \"4bpp-interleaved\"\n"
        "palette = { block = \"colours\", format = \"rgb24\" }\nlayout = { tile-bits = 10, vflip = -1 }\n");
    const ProjectTable table = LoadProject(project.text, "game.toml");
    // An assertion rather than an expectation, because the next lines dereference the view.
    ASSERT_TRUE(table.blocks[2].view.has_value());
    EXPECT_EQ(table.blocks[2].view->paletteFormat, PaletteFormat::Rgb24);
    // The layout accepts -1 to 15, and -1 names none of the word's 16 bits.
    EXPECT_EQ(table.blocks[2].view->layout.vflipBit, -1);
    const Picture picture = RenderBlock(table, 2, project.file, NoFiles, NoImages);
    ASSERT_EQ(picture.width, 320);
    // Cell 0 holds tile 0, the font's only tile, whose pixel 5 has value 5.
    EXPECT_EQ(At(picture, 5, 0), (Rgb{5, 0, 0}));
    EXPECT_EQ(At(picture, 13, 0), (Rgb{0, 0, 0})); // tile 5: empty
    // The page's edited bytes take the place of the file's.
    std::vector<std::uint8_t> edited(kMapBytes, 0);
    // Cell 0 now asks for tile 1, past the one-tile font, so pixel 5 turns from colour 5 to black.
    // Had the file's map been drawn, it would still be (5, 0, 0).
    edited[1] = 1;
    EXPECT_EQ(At(RenderBlock(table, 2, project.file, NoFiles, NoImages, edited), 5, 0), (Rgb{0, 0, 0}));
    // A data block draws its own bytes as tiles: the font, grey.
    const Picture font = RenderBlock(table, 0, project.file, NoFiles, NoImages);
    // The sheet is 16 tiles wide even though the font has one tile, and the places after it are
    // black.
    EXPECT_EQ(font.width, 128);
    EXPECT_EQ(At(font, 15, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(font, 7, 0), (Rgb{119, 119, 119}));
}

TEST(BlockPicture, AViewWithOnlyTilesDrawsWithTheDefaults) {
    const TileProject project = MakeTileProject("[block.view]\ntiles = \"font\"\n");
    const Picture picture =
        RenderBlock(LoadProject(project.text, "game.toml"), 2, project.file, NoFiles, NoImages);
    EXPECT_EQ(At(picture, 3, 0), (Rgb{51, 51, 51})); // 4bpp-interleaved, grey: 3 * 17
}

TEST(BlockPicture, ViewsThatCannotBeReadAreRefusedNamingTheBlock) {
    struct Case {
        const char* name;
        const char* view;
        const char* message;
    };
    // The positions are those of the offending value, not of its key: after "format = " the value
    // starts at column 10, and hflip's 16 stands at column 20, inside the braces.
    for (const Case& c : {
             Case{"UnknownFormat", "[block.view]\nformat = \"3bpp\"\n",
                  "game.toml:15:10: block \"level\": view: format must be one of 1bpp, 2bpp-planar, "
                  "2bpp-interleaved, 4bpp-interleaved, 4bpp-linear, 4bpp-linear-high, 8bpp"},
             Case{"UnknownKey", "[block.view]\ntile = \"font\"\n",
                  "game.toml:15:8: block \"level\": view: unknown key \"tile\" (a view has tiles, format, "
                  "palette and layout)"},
             Case{"FileOutside", "[block.view]\ntiles = { file = \"../chr.bin\" }\n",
                  "game.toml:15:9: block \"level\": view: tiles: file \"../chr.bin\" must lie in the "
                  "project's "
                  "folder, / between folders"},
             Case{"LayoutRange", "[block.view]\nlayout = { hflip = 16 }\n",
                  "game.toml:15:20: block \"level\": view: layout: hflip 16 is out of range (allowed: -1 to "
                  "15)"},
         }) {
        SCOPED_TRACE(c.name);
        const TileProject project = MakeTileProject(c.view);
        try {
            LoadProject(project.text, "game.toml");
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // handler below does not run for it.
            ADD_FAILURE() << "not refused";
        } catch (const EProjectError& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
    }
    const TileProject missing = MakeTileProject("[block.view]\ntiles = \"fonts\"\n");
    try {
        RenderBlock(LoadProject(missing.text, "game.toml"), 2, missing.file, NoFiles, NoImages);
        ADD_FAILURE() << "not refused";
    } catch (const EProjectError& error) {
        EXPECT_EQ(error.Message(),
                  "game.toml:10:1: block \"level\": view: tiles: no block is named \"fonts\"");
    }
}

// A picture of width x height pixels, pixel (x, y) the colour colour(x, y)
// (R, G, B, A).
TileImage Image(int width, int height, const std::function<std::array<std::uint8_t, 4>(int, int)>& colour,
                std::vector<Rgb> palette = {}) {
    // The pixels start empty and are appended row by row, four bytes each, so rgba ends up with
    // width * height * 4 bytes.
    TileImage image{width, height, {}, std::move(palette)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = colour(x, y);
            image.rgba.insert(image.rgba.end(), c.begin(), c.end());
        }
    }
    return image;
}

TEST(TileImage, SetPixelWritesEveryFormatAsItsDescriptionSays) {
    for (const char* name : {"1bpp", "2bpp-planar", "2bpp-interleaved", "4bpp-interleaved", "4bpp-linear",
                             "4bpp-linear-high", "8bpp"}) {
        SCOPED_TRACE(name);
        TileFormat format{};
        ASSERT_TRUE(TileFormatNamed(name, format));
        // All bits of a pixel set, 15 for 4 bits a pixel; used as a mask to keep the pattern in
        // range.
        const int max = (1 << BitsPerPixel(format)) - 1;
        const Pixels pixels = [&](int x, int y) { return (x * 5 + y * 3 + x * y) & max; };
        // Written over a tile of ones, so that every bit is set or cleared.
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TileBytes(format)), 0xFF);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                SetPixel(format, tile.data(), x, y, pixels(x, y));
        // Comparing whole tiles also catches a write that disturbs a neighbouring pixel. A
        // SetPixel that only turned bits on would leave the tile all ones.
        EXPECT_EQ(tile, EncodeTile(format, pixels));
    }
}

TEST(TileImage, APictureGivesTilesByItsPaletteOrGreyAndItsColours) {
    // 20 x 9 pixels: two whole tiles, the partial ones left out. Pixel values
    // from the palette, the first of two equal colours, a transparent one 0,
    // and 0x13 keeping its low bits in 4 bits a pixel.
    std::vector<Rgb> palette = IndexPalette(32);
    // Colours 2 and 9 are now equal, so a pixel painted with 9 can only be told by its colour and
    // must come back as 2.
    palette[9] = palette[2];
    const TileImage indexed = Image(
        20, 9,
        [&](int x, int y) -> std::array<std::uint8_t, 4> {
            // Pixel (1, 0) takes the doubled colour and (2, 0) colour 19, which does not fit 4
            // bits: 0x13 keeps 3. The other pixels follow (x + y) % 16.
            const int index = x == 1 && y == 0 ? 9 : x == 2 && y == 0 ? 0x13 : (x + y) % 16;
            const Rgb c = palette[static_cast<std::size_t>(index)];
            // Pixel (3, 0) carries the colour of index 3 but is fully transparent, so 0 is
            // expected there and not 3.
            return {c.r, c.g, c.b, static_cast<std::uint8_t>(x == 3 && y == 0 ? 0 : 255)};
        },
        palette);
    const ByteArray tiles = TilesFromImage(indexed, TileFormat::Bpp4Linear, "font.png");
    // 20 x 9 pixels hold two whole tiles across and one down, 32 bytes each.
    ASSERT_EQ(tiles.size(), 2U * 32);
    EXPECT_EQ(PixelOf(TileFormat::Bpp4Linear, tiles.data(), 1, 0), 2);
    EXPECT_EQ(PixelOf(TileFormat::Bpp4Linear, tiles.data(), 2, 0), 3);
    EXPECT_EQ(PixelOf(TileFormat::Bpp4Linear, tiles.data(), 3, 0), 0);
    EXPECT_EQ(PixelOf(TileFormat::Bpp4Linear, tiles.data(), 4, 4), 8);
    // The second tile starts at byte 32. Its pixel (7, 7) is (15, 7) in the picture, and (15 + 7)
    // % 16 is 6.
    EXPECT_EQ(PixelOf(TileFormat::Bpp4Linear, tiles.data() + 32, 7, 7), 6); // pixel (15, 7)
    // A grey picture: the grey ramp read back.
    const TileImage grey = Image(8, 8, [](int x, int) -> std::array<std::uint8_t, 4> {
        // The levels 0, 85, 170 and 255 are exactly the four greys of the 2-bit ramp, so each
        // reads back as x % 4.
        const auto level = static_cast<std::uint8_t>(85 * (x % 4));
        return {level, level, level, 255};
    });
    const ByteArray twoBits = TilesFromImage(grey, TileFormat::Bpp2Planar, "grey.png");
    EXPECT_EQ(twoBits, EncodeTile(TileFormat::Bpp2Planar, [](int x, int) { return x % 4; }));
    // A palette: the picture's own, or its pixels in order (not opaque: black).
    EXPECT_EQ(PaletteFromImage(indexed), palette);
    // The middle pixel has alpha 128: anything short of opaque gives black, yet it keeps its
    // place, so the colours after it do not shift.
    const TileImage strip = Image(3, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
        return {static_cast<std::uint8_t>(10 * x), 1, 2, static_cast<std::uint8_t>(x == 1 ? 128 : 255)};
    });
    EXPECT_EQ(PaletteFromImage(strip), (std::vector<Rgb>{{0, 1, 2}, {0, 0, 0}, {20, 1, 2}}));
    // Colours without a palette have no pixel values.
    const TileImage colours = Image(8, 8, [](int x, int y) -> std::array<std::uint8_t, 4> {
        // Pixel (0, 0) is transparent and passes as value 0, so the first one refused is (1, 0),
        // the pixel the message names.
        return {255, 0, 0, static_cast<std::uint8_t>(x + y ? 255 : 0)};
    });
    try {
        TilesFromImage(colours, TileFormat::Bpp4Linear, "chr.png");
        ADD_FAILURE() << "not refused";
    } catch (const EProjectError& error) {
        EXPECT_EQ(error.Message(),
                  "chr.png: a picture of tiles is indexed (it has a palette) or grey; this one "
                  "has colours and no palette (pixel 1, 0)");
    }
}

TEST(BlockPicture, PngFilesGiveTheTilesAndPaletteAsTheirBlocksWould) {
    // The same picture twice: from the font and colours blocks, and from
    // PNG files holding the same tile and colours.
    const TileProject blocks = MakeTileProject(
        "[block.view]\ntiles = \"font\"\npalette = { block = \"colours\", format = \"rgb24\" }\n");
    const TileProject pictures = MakeTileProject(
        "[block.view]\ntiles = { file = \"gfx/font.png\" }\npalette = { file = \"colours.PNG\" }\n");
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), 0, 0});
    std::vector<std::string> asked;
    // Answers from memory and notes each path, so the test can check what was asked for and in
    // which order.
    const ViewImageReader images = [&](const std::string& path) {
        asked.push_back(path);
        // The capitals in this name show that the ending is matched in either case: were it not
        // taken for a PNG, it would go to NoFiles and throw.
        if (path == "colours.PNG") {
            // One row of 16 pixels and no palette, so the colours must come from the pixels in
            // order.
            return Image(16, 1, [&](int x, int) -> std::array<std::uint8_t, 4> {
                return {colours[static_cast<std::size_t>(x)].r, 0, 0, 255};
            });
        }
        // An indexed picture: column x has colour (x, 0, 0), entry x of its palette, which gives
        // the same tile as the font block.
        return Image(
            8, 8,
            [&](int x, int) -> std::array<std::uint8_t, 4> {
                return {static_cast<std::uint8_t>(x), 0, 0, 255};
            },
            colours);
    };
    const Picture fromBlocks =
        RenderBlock(LoadProject(blocks.text, "game.toml"), 2, blocks.file, NoFiles, NoImages);
    const Picture fromFiles =
        RenderBlock(LoadProject(pictures.text, "game.toml"), 2, pictures.file, NoFiles, images);
    EXPECT_EQ(fromFiles.rgb, fromBlocks.rgb);
    // Each picture is read once, tiles before palette. This check has to stay ahead of
    // RenderTileSet, which is given the same reader and may add to the list.
    EXPECT_EQ(asked, (std::vector<std::string>{"gfx/font.png", "colours.PNG"}));
    int count = 0;
    const Picture set =
        RenderTileSet(LoadProject(pictures.text, "game.toml"), 2, pictures.file, NoFiles, images, 0, count);
    // count is filled in through a reference: the 8 x 8 picture holds one tile.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(At(set, 5, 3), (Rgb{5, 0, 0}));
    // A picture is taken whole, its colours as they are.
    for (const auto& [view, message] : std::vector<std::pair<std::string, std::string>>{
             {"tiles = { file = \"font.png\", offset = 32 }",
              "game.toml:15:9: block \"level\": view: tiles: file \"font.png\" is a PNG: it is taken whole, "
              "without offset and size"},
             {"palette = { file = \"pal.png\", format = \"rgb9\" }",
              "game.toml:15:11: block \"level\": view: palette: file \"pal.png\" is a PNG: its colours are "
              "taken as they are, without format"},
         }) {
        const TileProject bad = MakeTileProject("[block.view]\n" + view + "\n");
        try {
            // Loading alone must refuse these, before a picture is opened.
            LoadProject(bad.text, "game.toml");
            ADD_FAILURE() << view;
        } catch (const EProjectError& error) {
            EXPECT_EQ(error.Message(), message);
        }
    }
    // A program without a PNG reader says so, naming the block.
    try {
        // The same text loaded and drew above, so the refusal comes from drawing with an empty
        // reader, not from loading the table.
        RenderBlock(LoadProject(pictures.text, "game.toml"), 2, pictures.file, NoFiles, {});
        ADD_FAILURE() << "not refused";
    } catch (const EProjectError& error) {
        EXPECT_EQ(error.Message(),
                  "game.toml:10:1: block \"level\": view: tiles: this program reads no PNG files");
    }
}

} // namespace
} // namespace velmor::project
