#include "project/BlockPicture.h"

#include <algorithm>

#include "project/BlockCodec.h"
#include "velmor/MapGrid.h"

namespace velmor::project {
namespace {

// The bytes a source names, unpacked from its block or read from its file,
// from its offset, size long (or to the end).
ByteArray SourceBytes(const ProjectTable& table, const BlockEntry& block, const ViewSource& source,
                      const char* what, std::span<const std::uint8_t> file, const ViewFileReader& readFile) {
    const std::string place = BlockPlace(table, block) + ": view: " + what;
    ByteArray whole;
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
            whole = readFile(source.file);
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

} // namespace

Picture RenderBlock(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                    const ViewFileReader& readFile, std::span<const std::uint8_t> bytes) {
    const BlockEntry& block = table.blocks.at(index);
    const BlockView view = block.view.value_or(BlockView{});
    ByteArray own;
    if (bytes.empty()) {
        try {
            own = UnpackBlock(file, block.kind, block.offset, block.size).bytes;
        } catch (const EBlockError& error) {
            throw EProjectError(BlockPlace(table, block) + ": " + error.Message());
        }
        bytes = own;
    }
    ByteArray tileBytes;
    if (view.tiles) tileBytes = SourceBytes(table, block, *view.tiles, "tiles", file, readFile);
    TileSet tiles;
    tiles.format = view.format;
    ByteArray paletteBytes;
    if (view.palette) {
        paletteBytes = SourceBytes(table, block, *view.palette, "palette", file, readFile);
        tiles.palette = ReadPalette(paletteBytes, view.paletteFormat);
    }
    if (block.kind == BlockKind::Map) {
        tiles.bytes = tileBytes;
        return RenderMap(bytes, kMapRows, kMapColumns, tiles, view.layout);
    }
    tiles.bytes = view.tiles ? std::span<const std::uint8_t>(tileBytes) : bytes;
    return RenderTiles(tiles, 16);
}

} // namespace velmor::project
