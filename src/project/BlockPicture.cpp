#include "project/BlockPicture.h"

#include <algorithm>

#include "project/BlockCodec.h"
#include "velmor/MapGrid.h"

namespace velmor::project {
namespace {

// The bytes a source names, unpacked from its block or read from its file,
// from its offset, size long (or to the end).
// The readers of the files a view names.
struct Readers {
    const ViewFileReader& file;
    const ViewImageReader& image;
};

// The bytes a source names, unpacked from its block or read from its file,
// from its offset, size long (or to the end); a PNG file's tiles in the
// view's format, or its palette as 24-bit colours.
ByteArray SourceBytes(const ProjectTable& table, const BlockEntry& block, const ViewSource& source,
                      const char* what, std::span<const std::uint8_t> file, const Readers& read,
                      TileFormat format) {
    const std::string place = BlockPlace(table, block) + ": view: " + what;
    ByteArray whole;
    if (!source.file.empty() && IsImagePath(source.file)) {
        TileImage image;
        try {
            if (!read.image) throw EProjectError("this program reads no PNG files");
            image = read.image(source.file);
        } catch (const Exception& error) {
            throw EProjectError(place + ": " + error.Message());
        }
        if (std::string(what) == "tiles") return TilesFromImage(image, format, place + ": " + source.file);
        for (const Rgb& colour : PaletteFromImage(image))
            whole.insert(whole.end(), {colour.r, colour.g, colour.b});
        return whole;
    }
    if (!source.block.empty()) {
        const auto named = std::find_if(table.blocks.begin(), table.blocks.end(),
                                        [&](const BlockEntry& entry) { return entry.name == source.block; });
        if (named == table.blocks.end())
            throw EProjectError(place + ": no block is named \"" + source.block + "\"");
        try {
            whole = UnpackBlock(file, named->kind, named->offset, named->size).bytes;
        } catch (const EBlockError& error) {
            throw EProjectError(place + ": block \"" + source.block + "\": " + error.Message());
        }
    } else {
        try {
            whole = read.file(source.file);
        } catch (const Exception& error) {
            throw EProjectError(place + ": " + error.Message());
        }
    }
    const auto size = static_cast<std::int64_t>(whole.size());
    if (source.offset > size) {
        throw EProjectError(place + ": offset " + std::to_string(source.offset) + " lies past its " +
                            std::to_string(size) + " bytes");
    }
    const std::int64_t take =
        source.size < 0 ? size - source.offset : std::min(source.size, size - source.offset);
    return ByteArray(whole.begin() + source.offset, whole.begin() + source.offset + take);
}

// A block's bytes as edited (bytes), or unpacked from file.
ByteArray OwnBytes(const ProjectTable& table, const BlockEntry& block, std::span<const std::uint8_t> file,
                   std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) return ByteArray(bytes.begin(), bytes.end());
    try {
        return UnpackBlock(file, block.kind, block.offset, block.size).bytes;
    } catch (const EBlockError& error) {
        throw EProjectError(BlockPlace(table, block) + ": " + error.Message());
    }
}

// The tile set and palette of block's view; tileBytes and paletteBytes hold
// what tiles points into.
TileSet ViewTiles(const ProjectTable& table, const BlockEntry& block, const BlockView& view,
                  std::span<const std::uint8_t> file, const Readers& read, ByteArray& tileBytes,
                  ByteArray& paletteBytes) {
    TileSet tiles;
    tiles.format = view.format;
    if (view.tiles) {
        tileBytes = SourceBytes(table, block, *view.tiles, "tiles", file, read, view.format);
        tiles.bytes = tileBytes;
    }
    if (view.palette) {
        paletteBytes = SourceBytes(table, block, *view.palette, "palette", file, read, view.format);
        const bool image = !view.palette->file.empty() && IsImagePath(view.palette->file);
        tiles.palette = ReadPalette(paletteBytes, image ? PaletteFormat::Rgb24 : view.paletteFormat);
    }
    return tiles;
}

} // namespace

Picture RenderBlock(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                    const ViewFileReader& readFile, const ViewImageReader& readImage,
                    std::span<const std::uint8_t> bytes) {
    const BlockEntry& block = table.blocks.at(index);
    const BlockView view = block.view.value_or(BlockView{});
    const ByteArray own = OwnBytes(table, block, file, bytes);
    ByteArray tileBytes, paletteBytes;
    TileSet tiles = ViewTiles(table, block, view, file, {readFile, readImage}, tileBytes, paletteBytes);
    if (block.kind == BlockKind::Map) return RenderMap(own, kMapRows, kMapColumns, tiles, view.layout);
    if (!view.tiles) tiles.bytes = own;
    return RenderTiles(tiles, 16);
}

Picture RenderTileSet(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                      const ViewFileReader& readFile, const ViewImageReader& readImage, int palette,
                      int& tileCount, std::span<const std::uint8_t> bytes) {
    const BlockEntry& block = table.blocks.at(index);
    const BlockView view = block.view.value_or(BlockView{});
    ByteArray tileBytes, paletteBytes, own;
    TileSet tiles = ViewTiles(table, block, view, file, {readFile, readImage}, tileBytes, paletteBytes);
    if (!view.tiles && block.kind == BlockKind::Data) {
        own = OwnBytes(table, block, file, bytes);
        tiles.bytes = own;
    }
    tileCount = static_cast<int>(tiles.bytes.size() / static_cast<std::size_t>(TileBytes(tiles.format)));
    return RenderTiles(tiles, 16, palette);
}

} // namespace velmor::project
