// A block of a project drawn as its view says (project/BlockView.h): the
// picture that velmor-rle render writes and the page shows. Memory only: the
// front end reads the files a view names.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "project/ProjectFile.h"
#include "project/TileRender.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// The bytes of a file a view names, its path relative to the project's
// folder; throws when it cannot give them.
using ViewFileReader = std::function<ByteArray(const std::string& path)>;

// Block index of table, from file (the bytes of the file the table names):
// a map's grid drawn with its tiles (40 x 28 tiles, 320 x 224 pixels), a data
// block's bytes drawn as tiles, 16 a row. bytes: the block's unpacked bytes as
// edited, or empty to unpack them from file. A block without a view draws
// with the defaults: its tiles (a map: none, so every tile is empty), the
// 4bpp-interleaved format and the grey ramp. Throws EProjectError naming the
// block when a source cannot be read.
Picture RenderBlock(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                    const ViewFileReader& readFile, std::span<const std::uint8_t> bytes = {});

} // namespace velmor::project
