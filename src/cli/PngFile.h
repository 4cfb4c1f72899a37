// A picture as the bytes of a PNG file (8-bit RGB), made with libpng.
#pragma once

#include "project/TileRender.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

ByteArray EncodePng(const project::Picture& picture);

} // namespace velmor::cli
