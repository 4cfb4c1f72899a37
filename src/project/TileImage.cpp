/*
 * Turns decoded RGBA pixels into packed tile bytes or a list of colours, and tells a PNG by the
 * end of its name. TilesFromImage checks the pixels first, then picks a value for each one and
 * stores it with SetPixel, in the layout that PixelOf reads back. PaletteFromImage works from the
 * same picture but bounds its own reading.
 */
#include "project/TileImage.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "project/ProjectFile.h"

namespace velmor::project {
namespace {

const std::uint8_t* PixelAt(const TileImage& image, int x, int y) {
    return image.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
}

bool Opaque(const std::uint8_t* pixel) { return pixel[3] == 255; }

} // namespace

ByteArray TilesFromImage(const TileImage& image, TileFormat format, const std::string& what) {
    const bool indexed = !image.palette.empty();
    const int width = image.width, height = image.height;
    // PixelAt checks no bounds, so the reads below rely on this exact count of four bytes a pixel.
    if (image.rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw EProjectError(what + ": the picture's pixels do not fill it");
    if (!indexed) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = PixelAt(image, x, y);
                // Pixels that are not opaque may have any colour here, since they become 0
                // whatever it is.
                if (Opaque(p) && (p[0] != p[1] || p[1] != p[2])) {
                    throw EProjectError(what +
                                        ": a picture of tiles is indexed (it has a palette) or grey; "
                                        "this one has colours and no palette (pixel " +
                                        std::to_string(x) + ", " + std::to_string(y) + ")");
                }
            }
        }
    }
    const int bits = BitsPerPixel(format);
    const int max = (1 << bits) - 1;
    // Whole tiles only: 20 x 9 pixels give 2 across and 1 down. With none across, the tile loop
    // does not run, so it never divides by zero.
    const int across = width / kTileSide, down = height / kTileSide;
    const auto tileBytes = static_cast<std::size_t>(TileBytes(format));
    ByteArray out(static_cast<std::size_t>(across) * static_cast<std::size_t>(down) * tileBytes, 0);
    for (int t = 0; t < across * down; ++t) {
        std::uint8_t* tile = out.data() + static_cast<std::size_t>(t) * tileBytes;
        const int left = (t % across) * kTileSide, top = (t / across) * kTileSide;
        for (int y = 0; y < kTileSide; ++y) {
            for (int x = 0; x < kTileSide; ++x) {
                const std::uint8_t* p = PixelAt(image, left + x, top + y);
                int value = 0;
                if (!Opaque(p)) {
                    value = 0;
                } else if (indexed) {
                    const Rgb colour{p[0], p[1], p[2]};
                    // The first match wins: a colour listed at 3 and 7 gives 3. One that the
                    // palette lacks gives 0.
                    const auto found = std::find(image.palette.begin(), image.palette.end(), colour);
                    value =
                        found == image.palette.end() ? 0 : static_cast<int>(found - image.palette.begin());
                } else {
                    // Rounds to the nearest level, undoing GreyRamp: at 4 bits, grey 136 gives
                    // (2040 + 127) / 255 = 8, and level 8 is drawn as 136.
                    value = (p[0] * max + 127) / 255;
                }
                // At 4 bits, palette index 18 is stored as 2.
                SetPixel(format, tile, x, y, value & max);
            }
        }
    }
    return out;
}

std::vector<Rgb> PaletteFromImage(const TileImage& image) {
    if (!image.palette.empty()) return image.palette;
    std::vector<Rgb> colours;
    // The smaller count wins, so a short buffer is not read past its end and surplus bytes are
    // ignored.
    const std::size_t count = std::min(image.rgba.size() / 4, static_cast<std::size_t>(image.width) *
                                                                  static_cast<std::size_t>(image.height));
    colours.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = image.rgba.data() + 4 * i;
        colours.push_back(Opaque(p) ? Rgb{p[0], p[1], p[2]} : Rgb{});
    }
    return colours;
}

bool IsImagePath(const std::string& path) {
    // Without this, the subtraction below would wrap for a shorter name and substr would throw.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

} // namespace velmor::project
