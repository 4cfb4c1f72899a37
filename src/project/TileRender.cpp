/*
 * Decodes palettes and packed 8 x 8 tiles and draws them as RGB pictures. RenderMap and
 * RenderTiles both start from a Blank picture and fill it cell by cell through DrawTile, which
 * gets each value from PixelOf and its colour from the tile set's palette, or from GreyRamp when
 * that palette is empty. SetPixel writes the layouts that PixelOf reads, so a change to one needs
 * the same change in the other. Names and bit depths come from constant tables, which also decide
 * the size of a tile.
 */
#include "project/TileRender.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmor::project {
namespace {

struct FormatName {
    TileFormat format;
    const char* name;
    int bits;
};
// Name lookup, the lists of names, BitsPerPixel and TileBytes all read this table. A format
// without a row here would get an empty name and a depth of 1 bit.
constexpr std::array<FormatName, 7> kTileFormats = {{
    {TileFormat::Bpp1, "1bpp", 1},
    {TileFormat::Bpp2Planar, "2bpp-planar", 2},
    {TileFormat::Bpp2Interleaved, "2bpp-interleaved", 2},
    {TileFormat::Bpp4Interleaved, "4bpp-interleaved", 4},
    {TileFormat::Bpp4Linear, "4bpp-linear", 4},
    {TileFormat::Bpp4LinearHigh, "4bpp-linear-high", 4},
    {TileFormat::Bpp8, "8bpp", 8},
}};

struct PaletteName {
    PaletteFormat format;
    const char* name;
};
constexpr std::array<PaletteName, 3> kPaletteFormats = {{
    {PaletteFormat::Bgr15, "bgr15"},
    {PaletteFormat::Rgb9, "rgb9"},
    {PaletteFormat::Rgb24, "rgb24"},
}};

// Finds name in a table of formats and their names.
template <class Table, class Format> bool Named(const Table& table, std::string_view name, Format& format) {
    // The comparison is exact, letter case included. When nothing matches, format keeps the value
    // the caller gave it.
    for (const auto& entry : table) {
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

// Pixel 0 is the leftmost and sits in the highest bit; x must be 0 to 7.
int Bit(std::uint8_t byte, int x) { return (byte >> (7 - x)) & 1; }

// Scales 0..max to 0..255, rounding to the nearest: 16 of 31 gives (4080 + 15) / 31 = 132. Both
// ends stay exact, 0 and 255.
std::uint8_t Widen(int value, int max) { return static_cast<std::uint8_t>((value * 255 + max / 2) / max); }

// Takes bits bits of word from shift up: 0x2C05 with shift 10 and 3 bits gives 11 & 7 = 3. A field
// of no width, or one that starts outside the word, reads as 0, and the cap at 16 keeps the mask's
// shift within an int.
int Field(std::uint16_t word, int shift, int bits) {
    if (bits <= 0 || shift < 0 || shift > 15) return 0;
    return (word >> shift) & ((1 << std::min(bits, 16)) - 1);
}
// A bit number outside the word, such as -1, reads as not set.
bool Flag(std::uint16_t word, int bit) { return bit >= 0 && bit <= 15 && ((word >> bit) & 1) != 0; }

// Draws tile number tile of tiles at (left, top) of picture with palette
// number palette, flipped as asked.
void DrawTile(Picture& picture, int left, int top, const TileSet& tiles, const std::vector<Rgb>& grey,
              std::size_t tile, int palette, bool hflip, bool vflip) {
    const int tileBytes = TileBytes(tiles.format);
    const std::size_t count = tiles.bytes.size() / static_cast<std::size_t>(tileBytes);
    // A tile number past the end gets no data; its pixels then count as value 0 and take that
    // value's colour, which need not be black.
    const std::uint8_t* data =
        tile < count ? tiles.bytes.data() + tile * static_cast<std::size_t>(tileBytes) : nullptr;
    const int bits = BitsPerPixel(tiles.format);
    // A palette number picks a group of 2^bits colours: at 4 bits, palette 3 starts at colour 48.
    // At 8 bits a value can reach 256 colours by itself, so the number is ignored.
    const std::size_t base = bits >= 8 ? 0 : static_cast<std::size_t>(palette) << bits;
    for (int y = 0; y < kTileSide; ++y) {
        // Nothing is clipped: the caller must place the whole tile inside the picture, as both
        // renderers do by sizing it in whole tiles.
        std::uint8_t* row =
            picture.rgb.data() + (static_cast<std::size_t>(top + y) * picture.width + left) * 3;
        for (int x = 0; x < kTileSide; ++x) {
            // A flip mirrors the place that is read, not the one written: with hflip, output
            // column 0 shows tile column 7.
            const int value = data ? PixelOf(tiles.format, data, hflip ? kTileSide - 1 - x : x,
                                             vflip ? kTileSide - 1 - y : y)
                                   : 0;
            Rgb colour;
            if (tiles.palette.empty()) {
                // The ramp must be made for the same format; it then has an entry for each value a
                // pixel can have.
                colour = grey[static_cast<std::size_t>(value)];
            } else if (base + static_cast<std::size_t>(value) < tiles.palette.size()) {
                // An index beyond the palette skips this and leaves the default colour.
                colour = tiles.palette[base + static_cast<std::size_t>(value)];
            }
            row[3 * x] = colour.r;
            row[3 * x + 1] = colour.g;
            row[3 * x + 2] = colour.b;
        }
    }
}

Picture Blank(int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    return picture;
}

} // namespace

bool TileFormatNamed(std::string_view name, TileFormat& format) { return Named(kTileFormats, name, format); }

bool PaletteFormatNamed(std::string_view name, PaletteFormat& format) {
    return Named(kPaletteFormats, name, format);
}

const char* TileFormatName(TileFormat format) {
    for (const auto& entry : kTileFormats)
        if (entry.format == format) return entry.name;
    return "";
}

const char* PaletteFormatName(PaletteFormat format) {
    for (const auto& entry : kPaletteFormats)
        if (entry.format == format) return entry.name;
    return "";
}

std::string TileFormatNames() {
    std::string names;
    for (const auto& entry : kTileFormats)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::string PaletteFormatNames() {
    std::string names;
    for (const auto& entry : kPaletteFormats)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

int BitsPerPixel(TileFormat format) {
    for (const auto& entry : kTileFormats)
        if (entry.format == format) return entry.bits;
    return 1;
}

// 64 pixels of b bits fill 8 * b bytes, so a 4-bit tile takes 32.
int TileBytes(TileFormat format) { return BitsPerPixel(format) * kTileSide; }

std::vector<Rgb> ReadPalette(std::span<const std::uint8_t> bytes, PaletteFormat format) {
    std::vector<Rgb> colours;
    if (format == PaletteFormat::Rgb24) {
        // Adding to i, rather than subtracting from the size, keeps short input from wrapping.
        // Bytes left over that do not make a whole colour are dropped, here and in the loop below.
        for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3)
            colours.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        return colours;
    }
    for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
        if (format == PaletteFormat::Bgr15) {
            // Low byte first, red in the lowest five bits: FF 03 is 0x03FF, so red and green are
            // 255 and blue is 0. The top bit is ignored.
            const int word = bytes[i] | bytes[i + 1] << 8;
            colours.push_back(
                {Widen(word & 31, 31), Widen((word >> 5) & 31, 31), Widen((word >> 10) & 31, 31)});
        } else {
            // High byte first, three bits a colour, each group starting one bit above a multiple
            // of four: 0E 00 gives blue 7, widened to 255.
            const int word = bytes[i] << 8 | bytes[i + 1];
            colours.push_back(
                {Widen((word >> 1) & 7, 7), Widen((word >> 5) & 7, 7), Widen((word >> 9) & 7, 7)});
        }
    }
    return colours;
}

// Spreads the format's values evenly from black to white: 2 bits give 0, 85, 170 and 255.
std::vector<Rgb> GreyRamp(TileFormat format) {
    const int levels = 1 << BitsPerPixel(format);
    std::vector<Rgb> ramp;
    ramp.reserve(static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
        const std::uint8_t grey = Widen(i, levels - 1);
        ramp.push_back({grey, grey, grey});
    }
    return ramp;
}

// Expects x and y from 0 to 7 and data with TileBytes(format) bytes; neither is checked.
int PixelOf(TileFormat format, const std::uint8_t* data, int x, int y) {
    switch (format) {
    case TileFormat::Bpp1:
        return Bit(data[y], x);
    // The whole low plane comes first, eight bytes, then the high one.
    case TileFormat::Bpp2Planar:
        return Bit(data[y], x) | Bit(data[8 + y], x) << 1;
    case TileFormat::Bpp2Interleaved:
        return Bit(data[2 * y], x) | Bit(data[2 * y + 1], x) << 1;
    // The first 16 bytes hold bits 0 and 1, the next 16 bits 2 and 3, with two bytes a row in each
    // half: row 3 uses bytes 6, 7, 22 and 23.
    case TileFormat::Bpp4Interleaved:
        return Bit(data[2 * y], x) | Bit(data[2 * y + 1], x) << 1 | Bit(data[16 + 2 * y], x) << 2 |
               Bit(data[16 + 2 * y + 1], x) << 3;
    case TileFormat::Bpp4Linear: {
        // Two pixels share a byte, four bytes a row: x = 5, y = 2 is in byte 10, in its high half
        // for this format.
        const std::uint8_t byte = data[4 * y + x / 2];
        return x % 2 == 0 ? byte & 15 : byte >> 4;
    }
    case TileFormat::Bpp4LinearHigh: {
        const std::uint8_t byte = data[4 * y + x / 2];
        return x % 2 == 0 ? byte >> 4 : byte & 15;
    }
    case TileFormat::Bpp8:
        return data[8 * y + x];
    }
    return 0;
}

// Changes just the bits of this one pixel, so pixels may be set in any order and set again. Bits
// of value above the format's depth are dropped.
void SetPixel(TileFormat format, std::uint8_t* data, int x, int y, int value) {
    const auto put = [&](std::size_t at, int bit) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> x);
        data[at] = static_cast<std::uint8_t>(bit ? data[at] | mask : data[at] & ~mask);
    };
    const auto row = static_cast<std::size_t>(y);
    switch (format) {
    case TileFormat::Bpp1:
        put(row, value & 1);
        break;
    case TileFormat::Bpp2Planar:
        put(row, value & 1);
        put(8 + row, value >> 1 & 1);
        break;
    case TileFormat::Bpp2Interleaved:
        put(2 * row, value & 1);
        put(2 * row + 1, value >> 1 & 1);
        break;
    case TileFormat::Bpp4Interleaved:
        put(2 * row, value & 1);
        put(2 * row + 1, value >> 1 & 1);
        put(16 + 2 * row, value >> 2 & 1);
        put(16 + 2 * row + 1, value >> 3 & 1);
        break;
    case TileFormat::Bpp4Linear:
    case TileFormat::Bpp4LinearHigh: {
        std::uint8_t& byte = data[4 * row + static_cast<std::size_t>(x / 2)];
        // The even pixel has the low half in Bpp4Linear and the high half in Bpp4LinearHigh;
        // comparing the two conditions covers both formats.
        const bool low = (x % 2 == 0) == (format == TileFormat::Bpp4Linear);
        byte =
            static_cast<std::uint8_t>(low ? (byte & 0xF0) | (value & 15) : (byte & 0x0F) | (value & 15) << 4);
        break;
    }
    case TileFormat::Bpp8:
        data[8 * row + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
        break;
    }
}

Picture RenderMap(std::span<const std::uint8_t> grid, int rows, int columns, const TileSet& tiles,
                  const MapLayout& layout) {
    Picture picture = Blank(columns * kTileSide, rows * kTileSide);
    const std::vector<Rgb> grey = GreyRamp(tiles.format);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::size_t at = 2 * (static_cast<std::size_t>(r) * columns + c);
            // Cells are two bytes, high byte first. A cell beyond the end of the grid becomes 0,
            // so it draws tile 0 with palette 0, unflipped, and the picture keeps its full size.
            const auto word = at + 1 < grid.size() ? static_cast<std::uint16_t>(grid[at] << 8 | grid[at + 1])
                                                   : std::uint16_t{0};
            // The tile number starts at bit 0 of the word; the layout places the other fields.
            DrawTile(picture, c * kTileSide, r * kTileSide, tiles, grey,
                     static_cast<std::size_t>(Field(word, 0, layout.tileBits)),
                     Field(word, layout.paletteShift, layout.paletteBits), Flag(word, layout.hflipBit),
                     Flag(word, layout.vflipBit));
        }
    }
    return picture;
}

Picture RenderTiles(const TileSet& tiles, int perRow, int palette) {
    // Keeps the divisions below from dividing by zero.
    perRow = std::max(perRow, 1);
    const std::size_t count = tiles.bytes.size() / static_cast<std::size_t>(TileBytes(tiles.format));
    // Rounds up, so 17 tiles at 16 a row need 2 rows; an empty set still gets one.
    const int rows = static_cast<int>(std::max<std::size_t>((count + perRow - 1) / perRow, 1));
    Picture picture = Blank(perRow * kTileSide, rows * kTileSide);
    const std::vector<Rgb> grey = GreyRamp(tiles.format);
    // Runs over all cells, not just the tiles: with 17 tiles in 32 cells, DrawTile paints the last
    // 15 in the colour of value 0.
    for (int i = 0; i < rows * perRow; ++i) {
        DrawTile(picture, (i % perRow) * kTileSide, (i / perRow) * kTileSide, tiles, grey,
                 static_cast<std::size_t>(i), palette, false, false);
    }
    return picture;
}

Picture ScalePicture(const Picture& picture, int factor) {
    if (factor <= 1) return picture;
    Picture out = Blank(picture.width * factor, picture.height * factor);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Integer division repeats pixels without blending: at factor 3, output columns 0 to 2
            // all copy source column 0.
            const std::size_t from = (static_cast<std::size_t>(y / factor) * picture.width + x / factor) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 3;
            std::copy_n(picture.rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                        out.rgb.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

} // namespace velmor::project
