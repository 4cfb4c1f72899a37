// The C functions that the JavaScript module calls. Each one runs one step
// and returns 0, or -1 after a failure whose message (as the window shows it)
// vw_error then gives; no exception leaves this file. The bytes a step makes
// stay here until the next step, at vw_result, vw_result_size long.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <span>
#include <string>

#include "BlockEntries.h"
#include "MapCodes.h"
#include "block/BlockCodec.h"
#include "block/ErrorText.h"
#include "block/Report.h"
#include "project/BlockCodec.h"
#include "project/BlockPicture.h"
#include "project/BpsPatch.h"
#include "project/BuildPlan.h"
#include "project/ProjectFile.h"
#include "project/TileImage.h"
#include "project/TileRender.h"
#include "velmor/Find.h"
#include "velmor/NumberText.h"

#include <nlohmann/json.hpp>

namespace {

using velmor::ByteArray;
using velmor::block::Kind;

struct LastStep {
    ByteArray bytes;
    std::string text;
    std::string error;
    std::int32_t numbers[3] = {0, 0, 0};
};

LastStep last;

template <class Step> int Run(Step&& step) {
    last.error.clear();
    try {
        step();
        return 0;
    } catch (const std::exception& error) {
        last.error = velmor::block::ShownErrorMessage(velmor::block::FailureMessage(error));
    } catch (...) {
        last.error = velmor::block::ShownErrorMessage("Internal error");
    }
    return -1;
}

Kind KindOf(int kind) { return kind == 1 ? Kind::Map : Kind::Data; }

std::span<const std::uint8_t> Bytes(const std::uint8_t* data, int size) {
    return {data, static_cast<std::size_t>(size > 0 ? size : 0)};
}

const char* KindText(velmor::project::BlockKind kind) {
    return kind == velmor::project::BlockKind::Map ? "map" : "data";
}

// The files a project's views name that the page was given: bytes, and PNG
// files as the browser decoded them.
std::map<std::string, ByteArray> givenFiles;
std::map<std::string, velmor::project::TileImage> givenImages;

velmor::ByteArray GivenFile(const std::string& path) {
    const auto found = givenFiles.find(path);
    if (found == givenFiles.end()) {
        throw velmor::project::EProjectError("the file \"" + path +
                                             "\" is not given: choose it (File) or drop it on the page");
    }
    return found->second;
}

velmor::project::TileImage GivenImage(const std::string& path) {
    const auto found = givenImages.find(path);
    if (found == givenImages.end()) GivenFile(path); // says that it is not given
    return found->second;
}

// A project's table, loaded again from its text for each step: the page
// keeps the text, the shell keeps nothing between steps.
velmor::project::ProjectTable Table(const char* text, const char* name) {
    return velmor::project::LoadProject(text, name);
}

// Where a map word of block keeps its parts, as its view says (or the
// defaults).
nlohmann::json Layout(const velmor::project::BlockEntry& block) {
    const auto layout = block.view ? block.view->layout : velmor::project::MapLayout{};
    return {{"tileBits", layout.tileBits},
            {"paletteShift", layout.paletteShift},
            {"paletteBits", layout.paletteBits},
            {"hflip", layout.hflipBit},
            {"vflip", layout.vflipBit}};
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* vw_result() { return last.bytes.data(); }
EMSCRIPTEN_KEEPALIVE int vw_result_size() { return static_cast<int>(last.bytes.size()); }
EMSCRIPTEN_KEEPALIVE const char* vw_text() { return last.text.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vw_error() { return last.error.c_str(); }
// The numbers of the last step: 0 to 2 as the step tells.
EMSCRIPTEN_KEEPALIVE int vw_number(int index) { return index >= 0 && index < 3 ? last.numbers[index] : 0; }

// An entry's text as a number: number 0.
EMSCRIPTEN_KEEPALIVE int vw_str_to_int(const char* text) {
    return Run([&] { last.numbers[0] = velmor::StrToInt(text); });
}

// The Offset and Size of a block in a file of fileSize bytes: numbers 0
// (Offset), 1 (Size) and 2 (bytes to read from the Offset).
EMSCRIPTEN_KEEPALIVE int vw_check_entries(int kind, const char* offsetText, const char* sizeText,
                                          double fileSize) {
    return Run([&] {
        const auto entries = velmor::web::CheckBlockEntries(KindOf(kind), offsetText, sizeText,
                                                            static_cast<std::int64_t>(fileSize));
        last.numbers[0] = entries.offset;
        last.numbers[1] = entries.size;
        last.numbers[2] = entries.window;
    });
}

// Unpacks size bytes from packed: the bytes, and number 0 the packed bytes used.
EMSCRIPTEN_KEEPALIVE int vw_unpack(int kind, const std::uint8_t* packed, int packedSize, double size) {
    return Run([&] {
        velmor::block::CheckUnpackedCount(KindOf(kind), static_cast<std::int64_t>(size));
        auto block = velmor::block::UnpackBlock(KindOf(kind), Bytes(packed, packedSize),
                                                static_cast<std::int32_t>(size));
        last.bytes = std::move(block.bytes);
        last.numbers[0] = block.packedSize;
    });
}

// Packs a whole block: the packed bytes.
EMSCRIPTEN_KEEPALIVE int vw_pack(int kind, const std::uint8_t* unpacked, int size, int shortest) {
    return Run(
        [&] { last.bytes = velmor::block::PackBlock(KindOf(kind), Bytes(unpacked, size), shortest != 0); });
}

// The code of every cell of a map: 0 a literal, 1 the previous word, 2 the
// counter; number 0 the packed size.
EMSCRIPTEN_KEEPALIVE int vw_code_map(const std::uint8_t* grid, int size, int shortest) {
    return Run([&] {
        auto codes = velmor::web::CodeMap(Bytes(grid, size), shortest != 0);
        last.bytes = std::move(codes.codes);
        last.numbers[0] = codes.packedSize;
    });
}

// The decompress report of a block: the text.
EMSCRIPTEN_KEEPALIVE int vw_report(int packedSize, int offset) {
    return Run([&] {
        last.text = velmor::block::MakeReport(
                        velmor::MakeResultPair(0, static_cast<std::uint32_t>(packedSize)), offset)
                        .text;
    });
}

// The BPS patch from source to target.
EMSCRIPTEN_KEEPALIVE int vw_bps_patch(const std::uint8_t* source, int sourceSize, const std::uint8_t* target,
                                      int targetSize, const char* metadata) {
    return Run([&] {
        last.bytes =
            velmor::project::WriteBpsPatch(Bytes(source, sourceSize), Bytes(target, targetSize), metadata);
    });
}

// A project file's text, name as messages name it: the text holds the table
// as JSON, {file, folder, blocks: [{name, kind, offset, size, room (null when
// the table gives none), line, column, view (whether it has [block.view]),
// layout: {tileBits, paletteShift, paletteBits, hflip, vflip}}], free: the
// [[free]] ranges [{offset, size, fill (null when none)}], files: the paths
// of the files its views name}.
EMSCRIPTEN_KEEPALIVE int vw_load_project(const char* text, const char* name) {
    return Run([&] {
        const auto table = Table(text, name);
        auto blocks = nlohmann::json::array();
        std::set<std::string> files;
        for (const auto& block : table.blocks) {
            blocks.push_back({{"name", block.name},
                              {"kind", KindText(block.kind)},
                              {"offset", block.offset},
                              {"size", block.size},
                              {"room", block.room ? nlohmann::json(*block.room) : nlohmann::json(nullptr)},
                              {"line", block.place.line},
                              {"column", block.place.column},
                              {"view", block.view.has_value()},
                              {"layout", Layout(block)}});
            if (block.view) {
                for (const auto* source : {&block.view->tiles, &block.view->palette})
                    if (*source && !(*source)->file.empty()) files.insert((*source)->file);
            }
        }
        auto free = nlohmann::json::array();
        for (const auto& range : table.free) {
            free.push_back({{"offset", range.offset},
                            {"size", range.size},
                            {"fill", range.fill ? nlohmann::json(*range.fill) : nlohmann::json(nullptr)}});
        }
        nlohmann::json json;
        json["file"] = table.file;
        json["folder"] = table.folder;
        json["blocks"] = blocks;
        json["free"] = free;
        json["files"] = files;
        last.text = json.dump();
    });
}

// The blocks of a project measured in its file, as check measures them: the
// text holds a JSON list, one {packedSize, room, problem} a block.
EMSCRIPTEN_KEEPALIVE int vw_measure_project(const char* text, const char* name, const std::uint8_t* file,
                                            int fileSize) {
    return Run([&] {
        const auto table = Table(text, name);
        auto blocks = nlohmann::json::array();
        for (const auto& block : velmor::project::MeasureBlocks(table, Bytes(file, fileSize))) {
            blocks.push_back(
                {{"packedSize", block.packedSize}, {"room", block.room}, {"problem", block.problem}});
        }
        last.text = blocks.dump();
    });
}

// Block index of a project unpacked from file as extract unpacks it (a map:
// its grid): the bytes, and number 0 the packed bytes it takes.
EMSCRIPTEN_KEEPALIVE int vw_project_block(const char* text, const char* name, int index,
                                          const std::uint8_t* file, int fileSize) {
    return Run([&] {
        const auto table = Table(text, name);
        const auto& block = table.blocks.at(static_cast<std::size_t>(index));
        try {
            auto unpacked =
                velmor::project::UnpackBlock(Bytes(file, fileSize), block.kind, block.offset, block.size);
            last.bytes = std::move(unpacked.bytes);
            last.numbers[0] = unpacked.packedSize;
        } catch (const velmor::project::EBlockError& error) {
            throw velmor::project::EProjectError(velmor::project::BlockPlace(table, block) + ": " +
                                                 error.Message());
        }
    });
}

// Block index of a project drawn as its view says, from file, with bytes as
// its unpacked bytes (none: unpacked from file): the pixels (R, G, B), and
// numbers 0 and 1 the width and the height. Tiles and palettes come from the
// project's blocks, or from the files given (vw_give_file).
EMSCRIPTEN_KEEPALIVE int vw_render(const char* text, const char* name, int index, const std::uint8_t* file,
                                   int fileSize, const std::uint8_t* bytes, int bytesSize) {
    return Run([&] {
        // The table is read once for the redraws after each edit.
        static std::string cachedText, cachedName;
        static velmor::project::ProjectTable cached;
        if (cachedText != text || cachedName != name) {
            cached = Table(text, name);
            cachedText = text;
            cachedName = name;
        }
        const auto& table = cached;
        auto picture =
            velmor::project::RenderBlock(table, static_cast<std::size_t>(index), Bytes(file, fileSize),
                                         GivenFile, GivenImage, Bytes(bytes, bytesSize));
        last.bytes = std::move(picture.rgb);
        last.numbers[0] = picture.width;
        last.numbers[1] = picture.height;
    });
}

// A file a project's view names, given to the page: bytes (image 0), or a
// PNG file as the browser decoded it (image 1): width x height pixels of
// R, G, B, A and, for an indexed one, paletteSize colours (R, G, B) of its
// palette. The file replaces one given before under its path.
EMSCRIPTEN_KEEPALIVE int vw_give_file(const char* path, int image, const std::uint8_t* bytes, int size,
                                      int width, int height, const std::uint8_t* palette, int paletteSize) {
    return Run([&] {
        givenFiles[path] = ByteArray(bytes, bytes + (size > 0 ? size : 0));
        givenImages.erase(path);
        if (image == 0) return;
        velmor::project::TileImage decoded;
        decoded.width = width;
        decoded.height = height;
        const auto pixels = Bytes(bytes, size);
        decoded.rgba.assign(pixels.begin(), pixels.end());
        for (int i = 0; i < paletteSize; ++i)
            decoded.palette.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
        givenImages[path] = std::move(decoded);
    });
}

// Forgets every file given.
EMSCRIPTEN_KEEPALIVE void vw_forget_files() {
    givenFiles.clear();
    givenImages.clear();
}

// The tile set block index of a project draws with, 16 tiles a row, with
// palette number palette (the tile picker): the pixels (R, G, B), numbers 0
// and 1 the width and the height, number 2 the tiles it holds.
EMSCRIPTEN_KEEPALIVE int vw_tile_set(const char* text, const char* name, int index, const std::uint8_t* file,
                                     int fileSize, int palette) {
    return Run([&] {
        const auto table = Table(text, name);
        int count = 0;
        auto picture =
            velmor::project::RenderTileSet(table, static_cast<std::size_t>(index), Bytes(file, fileSize),
                                           GivenFile, GivenImage, palette, count);
        last.bytes = std::move(picture.rgb);
        last.numbers[0] = picture.width;
        last.numbers[1] = picture.height;
        last.numbers[2] = count;
    });
}

// Bytes of tile graphics of the format named (as a view names it) drawn as
// their tiles, 16 a row, grey: the pixels (R, G, B), numbers 0 and 1 the
// width and the height.
EMSCRIPTEN_KEEPALIVE int vw_render_tiles(const std::uint8_t* bytes, int size, const char* format) {
    return Run([&] {
        velmor::project::TileSet tiles;
        if (!velmor::project::TileFormatNamed(format, tiles.format)) {
            throw velmor::project::EProjectError("a tile format is one of " +
                                                 velmor::project::TileFormatNames());
        }
        tiles.bytes = Bytes(bytes, size);
        auto picture = velmor::project::RenderTiles(tiles, 16);
        last.bytes = std::move(picture.rgb);
        last.numbers[0] = picture.width;
        last.numbers[1] = picture.height;
    });
}

// The blocks of file that unpack to dump, as velmor-rle find finds them
// (kind 1: a map grid; partial: a part of the dump is enough, minLength bytes
// or, at 0, the command line's default): the text holds a JSON list, longest
// first, one {offset, length, packedSize} a match.
EMSCRIPTEN_KEEPALIVE int vw_find(int kind, const std::uint8_t* dump, int dumpSize, const std::uint8_t* file,
                                 int fileSize, int partial, int minLength) {
    return Run([&] {
        const auto findKind = kind == 1 ? velmor::FindKind::Map : velmor::FindKind::Data;
        const auto dumpBytes = Bytes(dump, dumpSize);
        const velmor::TFindPattern pattern(
            findKind, dumpBytes,
            minLength > 0 ? minLength
                          : velmor::TFindPattern::DefaultMinLength(findKind, dumpBytes, partial != 0));
        const auto bytes = Bytes(file, fileSize);
        auto matches = velmor::FindBlocks(bytes, 0, bytes.size(), pattern);
        velmor::SortLongestFirst(matches);
        auto list = nlohmann::json::array();
        for (const auto& match : matches)
            list.push_back(
                {{"offset", match.offset}, {"length", match.length}, {"packedSize", match.packedSize}});
        last.text = list.dump();
        last.numbers[0] = pattern.MaxLength();
    });
}

} // extern "C"
