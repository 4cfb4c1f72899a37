// A block of a project drawn as its view says (project/BlockView.h): the
// picture that velmor-rle render writes and the page shows. Memory only: the
// front end reads the files a view names.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "project/FileBytes.h"
#include "project/ProjectFile.h"
#include "project/TileImage.h"
#include "project/TileRender.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// The bytes of a file a view names, its path relative to the project's
// folder; throws when it cannot give them.
using ViewFileReader = std::function<ByteArray(const std::string& path)>;
// A file a view names, its path relative to the project's folder, opened to
// read the bytes the view takes of it, and no others; throws when it cannot
// be opened.
using ViewFileOpener = std::function<std::unique_ptr<FileBytes>(const std::string& path)>;
// A picture file (a PNG) a view names, decoded (see project/TileImage.h);
// throws when it cannot give it.
using ViewImageReader = std::function<TileImage(const std::string& path)>;

// Block index of table, from file (the bytes of the file the table names):
// a map's grid drawn with its tiles (40 x 28 tiles, 320 x 224 pixels), a data
// block's bytes drawn as tiles, 16 a row. bytes: the block's unpacked bytes as
// edited, or empty to unpack them from file. A block without a view draws
// with the defaults: its tiles (a map: none, so every tile is empty), the
// 4bpp-interleaved format and the grey ramp. Throws EProjectError naming the
// block when a source cannot be read. A source that is a PNG file comes
// from readImage, any other file from readFile.
Picture RenderBlock(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                    const ViewFileReader& readFile, const ViewImageReader& readImage,
                    std::span<const std::uint8_t> bytes = {});
// The same from a file read a window at a time: only the windows of the
// blocks it draws and the stretches of the files its view names are read.
Picture RenderBlock(const ProjectTable& table, std::size_t index, FileBytes& file,
                    const ViewFileOpener& openFile, const ViewImageReader& readImage,
                    std::span<const std::uint8_t> bytes = {});

// The tile set block index draws with (its view's tiles; a data block
// without them: its own bytes, or bytes where given), 16 tiles a row, with
// palette number palette: the tile picker's picture. tileCount: the tiles
// the set holds.
Picture RenderTileSet(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                      const ViewFileReader& readFile, const ViewImageReader& readImage, int palette,
                      int& tileCount, std::span<const std::uint8_t> bytes = {});

} // namespace velmor::project
