// How a block is drawn as tiles: the [block.view] table of a project file.
//
//   [[block]]
//   name = "level"
//   kind = "map"
//   offset = 0x200
//   [block.view]
//   tiles = "font"                  # a block of the project, or a file:
//                                   # { file = "gfx.chr", offset = 0, size = 4096 }
//   format = "4bpp-interleaved"     # see project/TileRender.h
//   palette = { block = "colours", format = "bgr15" }   # or a block's name;
//                                   # { file = "pal.bin", offset = 0x20, size = 32 }
//   layout = { tile-bits = 10, palette-shift = 10, palette-bits = 3, hflip = 14, vflip = 15 }
//
// A map draws its words with the tiles; a data block draws its own bytes as
// tiles (tiles names no other source). Without a palette the tiles are grey.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "project/TileRender.h"

namespace velmor::project {

// Bytes a view takes: from a block of the project (unpacked), or from a file
// relative to the project's folder; size -1 takes them to the end.
struct ViewSource {
    std::string block;
    std::string file;
    std::int64_t offset = 0;
    std::int64_t size = -1;
};

struct BlockView {
    std::optional<ViewSource> tiles;
    TileFormat format = TileFormat::Bpp4Interleaved;
    std::optional<ViewSource> palette;
    PaletteFormat paletteFormat = PaletteFormat::Bgr15;
    MapLayout layout;
};

} // namespace velmor::project
