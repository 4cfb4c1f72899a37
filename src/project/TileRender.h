// Tiles drawn as the program draws them: a map's words as tiles of a tile
// set, with their palettes and flips, or a block of tile graphics as its
// tiles. Memory only: the front ends read the files and write the picture.
//
// Tile formats (8 x 8 pixels a tile, rows top to bottom, pixels left to right,
// the leftmost pixel in a byte's highest bit where a byte holds a row):
//   1bpp               8 bytes a tile: one byte a row
//   2bpp-planar        16 bytes: the 8 rows of plane 0, then the 8 rows of plane 1
//   2bpp-interleaved   16 bytes: each row's plane 0 byte, then its plane 1 byte
//   4bpp-interleaved   32 bytes: planes 0 and 1 row-interleaved, then planes 2 and 3
//   4bpp-linear        32 bytes: two pixels a byte, the left one in the low nibble
//   4bpp-linear-high   32 bytes: two pixels a byte, the left one in the high nibble
//   8bpp               64 bytes: one pixel a byte
// Palette formats: bgr15 (little-endian words, 0BBBBBGGGGGRRRRR), rgb9
// (big-endian words, 0000BBB0GGG0RRR0), rgb24 (three bytes R, G, B).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::project {

enum class TileFormat {
    Bpp1,
    Bpp2Planar,
    Bpp2Interleaved,
    Bpp4Interleaved,
    Bpp4Linear,
    Bpp4LinearHigh,
    Bpp8
};
enum class PaletteFormat { Bgr15, Rgb9, Rgb24 };

inline constexpr int kTileSide = 8;

// Where the parts of a map word lie: the tile number in the low tileBits
// bits, the palette in paletteBits bits from paletteShift, the flips at
// their bits (-1: none). The defaults are the common 16-bit layout; the map
// codec keeps 15 bits, so a flip at bit 15 never shows.
struct MapLayout {
    int tileBits = 10;
    int paletteShift = 10;
    int paletteBits = 3;
    int hflipBit = 14;
    int vflipBit = 15;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A picture: width x height pixels, three bytes (R, G, B) a pixel, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The names above ("4bpp-interleaved", "bgr15") and back; false or an empty
// name for an unknown one.
bool TileFormatNamed(std::string_view name, TileFormat& format);
bool PaletteFormatNamed(std::string_view name, PaletteFormat& format);
const char* TileFormatName(TileFormat format);
const char* PaletteFormatName(PaletteFormat format);
// "1bpp, 2bpp-planar, ...": the names, for messages.
std::string TileFormatNames();
std::string PaletteFormatNames();

int BitsPerPixel(TileFormat format);
int TileBytes(TileFormat format);
// Pixel (x, y) of a tile of format (TileBytes at tile), read and written.
int PixelOf(TileFormat format, const std::uint8_t* tile, int x, int y);
void SetPixel(TileFormat format, std::uint8_t* tile, int x, int y, int value);

// The colours of bytes in format; a last partial colour is left out.
std::vector<Rgb> ReadPalette(std::span<const std::uint8_t> bytes, PaletteFormat format);
// The grey ramp of a format's pixel values: black to white.
std::vector<Rgb> GreyRamp(TileFormat format);

struct TileSet {
    TileFormat format = TileFormat::Bpp4Interleaved;
    std::span<const std::uint8_t> bytes;
    // Empty: the grey ramp, whatever the palette number.
    std::vector<Rgb> palette;
};

// A map grid (rows x columns big-endian words, row by row) drawn with tiles:
// columns x 8 by rows x 8 pixels. A tile number past the end of the set
// draws as an empty tile (every pixel 0), a colour past the palette's end
// black.
Picture RenderMap(std::span<const std::uint8_t> grid, int rows, int columns, const TileSet& tiles,
                  const MapLayout& layout);
// Bytes of tile graphics drawn as their tiles, perRow a row (the last row
// filled with empty tiles), with palette number palette.
Picture RenderTiles(const TileSet& tiles, int perRow, int palette = 0);
// Each pixel as factor x factor pixels.
Picture ScalePicture(const Picture& picture, int factor);

} // namespace velmor::project
