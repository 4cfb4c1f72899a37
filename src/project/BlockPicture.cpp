/*
 * Gathers the bytes a block's picture needs and hands them to the tile renderer. A drawing call
 * takes the block's entry and its view, or a default view, then collects up to three byte runs:
 * the block's own bytes, the tiles and the palette. Each tile or palette source resolves to a PNG,
 * another block unpacked from the same project file, or a stretch of a separate file. The tile set
 * refers to these buffers without owning them, so they stay in the drawing function until the
 * picture is made. Failures to read a source are rethrown with the block's place in front.
 */
#include "project/BlockPicture.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "project/BlockCodec.h"
#include "velmor/MapGrid.h"

namespace velmor::project {
namespace {

// The bytes a source names, unpacked from its block or read from its file,
// from its offset, size long (or to the end).
// The readers of the files a view names.
struct Readers {
    // References, not copies: both readers must outlive the call that gets this struct.
    const ViewFileOpener& file;
    const ViewImageReader& image;
};

// A file given whole, as a view's file reader gives it.
class WholeBytes final : public FileBytes {
public:
    explicit WholeBytes(ByteArray bytes) : bytes_(std::move(bytes)), memory_(bytes_) {}
    std::int64_t Length() override { return memory_.Length(); }
    void Read(std::int64_t offset, std::span<std::uint8_t> out) override { memory_.Read(offset, out); }

private:
    // Must stay declared before memory_, which reads from it: members are initialised in
    // declaration order.
    ByteArray bytes_;
    MemoryBytes memory_;
};

// The opener keeps a reference to readFile, which must therefore outlive it. An empty reader is
// rejected when a file is opened, not here, so a view that names no plain file draws without one.
ViewFileOpener OpenerOf(const ViewFileReader& readFile) {
    return [&readFile](const std::string& path) -> std::unique_ptr<FileBytes> {
        if (!readFile) throw EProjectError("this program reads no files");
        return std::make_unique<WholeBytes>(readFile(path));
    };
}

// The bytes a source names, unpacked from its block or read from its file,
// from its offset, size long (or to the end); a PNG file's tiles in the
// view's format, or its palette as 24-bit colours.
ByteArray SourceBytes(const ProjectTable& table, const BlockEntry& block, const ViewSource& source,
                      const char* what, FileBytes& file, const Readers& read, TileFormat format) {
    const std::string place = BlockPlace(table, block) + ": view: " + what;
    ByteArray whole;
    // A PNG is decoded and used whole; the source's offset and size play no part in this branch.
    if (!source.file.empty() && IsImagePath(source.file)) {
        TileImage image;
        try {
            if (!read.image) throw EProjectError("this program reads no PNG files");
            image = read.image(source.file);
        } catch (const Exception& error) {
            throw EProjectError(place + ": " + error.Message());
        }
        if (std::string(what) == "tiles") return TilesFromImage(image, format, place + ": " + source.file);
        // Three bytes a colour, red first, so 16 colours give 48 bytes; ViewTiles has to read them
        // back as Rgb24.
        for (const Rgb& colour : PaletteFromImage(image))
            whole.insert(whole.end(), {colour.r, colour.g, colour.b});
        return whole;
    }
    std::unique_ptr<FileBytes> opened;
    if (!source.block.empty()) {
        const auto named = std::find_if(table.blocks.begin(), table.blocks.end(),
                                        [&](const BlockEntry& entry) { return entry.name == source.block; });
        if (named == table.blocks.end())
            throw EProjectError(place + ": no block is named \"" + source.block + "\"");
        try {
            // The named block is unpacked from file, so edited bytes passed for the block being
            // drawn do not show up here.
            opened = std::make_unique<WholeBytes>(
                UnpackBlock(file, named->kind, named->offset, named->size).bytes);
        } catch (const EBlockError& error) {
            throw EProjectError(place + ": block \"" + source.block + "\": " + error.Message());
        }
    }
    // A file's stretch is read alone, not the whole file.
    try {
        if (!opened) opened = read.file(source.file);
        const std::int64_t size = opened->Length();
        // An offset equal to the length passes and yields no bytes; one beyond it would make the
        // length below negative.
        if (source.offset > size) {
            throw EProjectError("offset " + std::to_string(source.offset) + " lies past its " +
                                std::to_string(size) + " bytes");
        }
        // With 100 bytes and offset 32, size -1 takes 68; size 80 is cut to the same 68, and size
        // 16 takes 16.
        const std::int64_t take =
            source.size < 0 ? size - source.offset : std::min(source.size, size - source.offset);
        // Sized first, because Read fills the span it is given.
        whole.resize(static_cast<std::size_t>(take));
        opened->Read(source.offset, whole);
    } catch (const Exception& error) {
        throw EProjectError(place + ": " + error.Message());
    }
    return whole;
}

// A block's bytes as edited (bytes), or unpacked from file.
ByteArray OwnBytes(const ProjectTable& table, const BlockEntry& block, FileBytes& file,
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
TileSet ViewTiles(const ProjectTable& table, const BlockEntry& block, const BlockView& view, FileBytes& file,
                  const Readers& read, ByteArray& tileBytes, ByteArray& paletteBytes) {
    TileSet tiles;
    tiles.format = view.format;
    if (view.tiles) {
        tileBytes = SourceBytes(table, block, *view.tiles, "tiles", file, read, view.format);
        tiles.bytes = tileBytes;
    }
    if (view.palette) {
        paletteBytes = SourceBytes(table, block, *view.palette, "palette", file, read, view.format);
        // The same test as in SourceBytes, and the two must agree: a PNG's palette arrives as
        // 24-bit colours whatever palette format the view states.
        const bool image = !view.palette->file.empty() && IsImagePath(view.palette->file);
        tiles.palette = ReadPalette(paletteBytes, image ? PaletteFormat::Rgb24 : view.paletteFormat);
    }
    return tiles;
}

} // namespace

Picture RenderBlock(const ProjectTable& table, std::size_t index, std::span<const std::uint8_t> file,
                    const ViewFileReader& readFile, const ViewImageReader& readImage,
                    std::span<const std::uint8_t> bytes) {
    MemoryBytes memory(file);
    return RenderBlock(table, index, memory, OpenerOf(readFile), readImage, bytes);
}

Picture RenderBlock(const ProjectTable& table, std::size_t index, FileBytes& file,
                    const ViewFileOpener& openFile, const ViewImageReader& readImage,
                    std::span<const std::uint8_t> bytes) {
    // An index outside the table throws std::out_of_range, not EProjectError.
    const BlockEntry& block = table.blocks.at(index);
    const BlockView view = block.view.value_or(BlockView{});
    const ByteArray own = OwnBytes(table, block, file, bytes);
    ByteArray tileBytes, paletteBytes;
    TileSet tiles = ViewTiles(table, block, view, file, {openFile, readImage}, tileBytes, paletteBytes);
    // For a map, own holds the grid and the tiles come from the view alone; without them the set
    // stays empty.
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
    MemoryBytes memory(file);
    const ViewFileOpener openFile = OpenerOf(readFile);
    TileSet tiles = ViewTiles(table, block, view, memory, {openFile, readImage}, tileBytes, paletteBytes);
    // Unpacked just for a data block whose view names no tiles. A map's grid is not tile data, so
    // such a map gives an empty set and a count of 0.
    if (!view.tiles && block.kind == BlockKind::Data) {
        own = OwnBytes(table, block, memory, bytes);
        tiles.bytes = own;
    }
    // Whole tiles only: at 32 bytes a tile, 100 bytes count as 3 and the last 4 bytes are left
    // out.
    tileCount = static_cast<int>(tiles.bytes.size() / static_cast<std::size_t>(TileBytes(tiles.format)));
    return RenderTiles(tiles, 16, palette);
}

} // namespace velmor::project
