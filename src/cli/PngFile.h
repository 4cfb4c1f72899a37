// Pictures and PNG files, with libpng: a picture written as a PNG (8-bit
// RGB), and a PNG read as a view's tiles or palette.
#pragma once

#include <string>

#include "project/TileImage.h"
#include "project/TileRender.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

ByteArray EncodePng(const project::Picture& picture);

// The pixels of a PNG file as 8-bit RGBA, and an indexed one's palette (its
// PLTE); no gamma or colour profile applied, 16-bit samples taken to their
// high byte. Throws project::EProjectError naming path when bytes are no
// PNG that libpng can read.
project::TileImage DecodePng(const ByteArray& bytes, const std::string& path);

} // namespace velmor::cli
