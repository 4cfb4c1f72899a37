// Tiles and palettes from a picture file (a PNG) that a front end decoded:
// the command line with libpng, the page with the browser's decoder. Both
// hand the same pixels here, so both draw the same picture.
//
// Tiles: the picture is cut into 8 x 8 tiles, left to right, then top to
// bottom; a partial tile at the right or bottom edge is left out. A pixel's
// value is, in an indexed picture, the index of the first colour of its
// palette that is the pixel's colour, and in a grey one its level scaled to
// the format's values (the inverse of the grey ramp); a pixel that is not
// fully opaque is 0, and a value wider than the format keeps its low bits (a
// 256-colour picture of 16-colour tiles). A picture with colours and no
// palette has no values: it is refused.
//
// A palette: the picture's palette where it has one, else its pixels, row by
// row (a pixel not fully opaque is black).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/TileRender.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

struct TileImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // four bytes a pixel, row by row
    std::vector<Rgb> palette;       // an indexed picture's colours, in order; empty for others
};

// The tiles of image as bytes of format. Throws EProjectError, what naming
// the picture, for a picture with colours and no palette.
ByteArray TilesFromImage(const TileImage& image, TileFormat format, const std::string& what);

std::vector<Rgb> PaletteFromImage(const TileImage& image);

// Whether a view's file is a picture (a name ending ".png", in any case).
bool IsImagePath(const std::string& path);

} // namespace velmor::project
