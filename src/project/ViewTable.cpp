#include "project/ViewTable.h"

#include <cstdint>
#include <string_view>

#include "project/TileImage.h"
#include "velmor/NumberText.h"

namespace velmor::project {
namespace {

SourcePlace Where(const toml::node& node) {
    const auto& begin = node.source().begin;
    return {static_cast<std::uint32_t>(begin.line), static_cast<std::uint32_t>(begin.column)};
}

class ViewReader {
public:
    explicit ViewReader(const ViewFailure& fail) : fail_(fail) {}

    BlockView Read(const toml::node& node) {
        const auto* table = node.as_table();
        if (table == nullptr) Fail(node, "view must be a table ([block.view])");
        BlockView view;
        for (auto&& [key, value] : *table) {
            if (key == "tiles") {
                view.tiles = Source(value, "tiles", nullptr);
            } else if (key == "format") {
                const auto* name = value.as_string();
                if (name == nullptr || !TileFormatNamed(name->get(), view.format))
                    Fail(value, "view: format must be one of " + TileFormatNames());
            } else if (key == "palette") {
                view.palette = Source(value, "palette", &view.paletteFormat);
            } else if (key == "layout") {
                view.layout = Layout(value);
            } else {
                Fail(value, "view: unknown key \"" + std::string(key.str()) +
                                "\" (a view has tiles, format, palette and layout)");
            }
        }
        return view;
    }

private:
    [[noreturn]] void Fail(const toml::node& node, const std::string& message) const {
        fail_(Where(node), message);
        throw EProjectError(message); // fail_ throws; this keeps the promise of [[noreturn]]
    }

    // A block's name, or a table { block | file, offset, size } (and format,
    // for a palette).
    ViewSource Source(const toml::node& node, std::string_view key, PaletteFormat* format) {
        const std::string what = "view: " + std::string(key);
        ViewSource source;
        if (const auto* name = node.as_string()) {
            source.block = name->get();
            return source;
        }
        const auto* table = node.as_table();
        if (table == nullptr) {
            Fail(node,
                 what + " must be a block's name or a table { block = ... } or { file = ..., offset = ..., "
                        "size = ... }");
        }
        for (auto&& [k, value] : *table) {
            if (k == "block" || k == "file") {
                const auto* text = value.as_string();
                if (text == nullptr || text->get().empty())
                    Fail(value, what + ": " + std::string(k.str()) + " must be a name");
                (k == "block" ? source.block : source.file) = text->get();
            } else if (k == "offset") {
                source.offset = Number(value, what + ": offset", 0x7FFF'FFFF);
            } else if (k == "size") {
                source.size = Number(value, what + ": size", 0x7FFF'FFFF);
            } else if (k == "format" && format != nullptr) {
                const auto* name = value.as_string();
                if (name == nullptr || !PaletteFormatNamed(name->get(), *format))
                    Fail(value, what + ": format must be one of " + PaletteFormatNames());
            } else {
                Fail(value, what + ": unknown key \"" + std::string(k.str()) +
                                "\" (it has block or file, offset, size" +
                                (format != nullptr ? " and format)" : ")"));
            }
        }
        if (source.block.empty() == source.file.empty()) Fail(node, what + " names either a block or a file");
        if (IsImagePath(source.file)) {
            // A picture is taken whole, its colours as they are.
            const bool cut = table->contains("offset") || table->contains("size");
            if (cut || (format != nullptr && table->contains("format"))) {
                Fail(node, what + ": file \"" + source.file + "\" is a PNG: " +
                               (cut ? "it is taken whole, without offset and size"
                                    : "its colours are taken as they are, without format"));
            }
        }
        if (!source.file.empty()) {
            const std::string& path = source.file;
            const bool climbs = path == ".." || path.starts_with("../") ||
                                path.find("/../") != std::string::npos || path.ends_with("/..");
            if (path.front() == '/' || path.find('\\') != std::string::npos ||
                path.find(':') != std::string::npos || climbs) {
                Fail(node,
                     what + ": file \"" + path + "\" must lie in the project's folder, / between folders");
            }
        }
        return source;
    }

    MapLayout Layout(const toml::node& node) {
        const auto* table = node.as_table();
        if (table == nullptr) Fail(node, "view: layout must be a table { tile-bits = 10, ... }");
        MapLayout layout;
        for (auto&& [k, value] : *table) {
            const std::string what = "view: layout: " + std::string(k.str());
            if (k == "tile-bits") {
                layout.tileBits = static_cast<int>(Number(value, what, 15, 1));
            } else if (k == "palette-shift") {
                layout.paletteShift = static_cast<int>(Number(value, what, 15));
            } else if (k == "palette-bits") {
                layout.paletteBits = static_cast<int>(Number(value, what, 8));
            } else if (k == "hflip" || k == "vflip") {
                (k == "hflip" ? layout.hflipBit : layout.vflipBit) =
                    static_cast<int>(Number(value, what, 15, -1));
            } else {
                Fail(value, "view: layout: unknown key \"" + std::string(k.str()) +
                                "\" (it has tile-bits, palette-shift, palette-bits, hflip and vflip)");
            }
        }
        return layout;
    }

    // A TOML integer, or a string in the window's syntax, from low to high.
    std::int64_t Number(const toml::node& node, const std::string& what, std::int64_t high,
                        std::int64_t low = 0) {
        std::int64_t value = 0;
        if (const auto* integer = node.as_integer()) {
            value = integer->get();
        } else if (const auto* text = node.as_string()) {
            try {
                value = StrToInt(text->get());
            } catch (const EConvertError& e) {
                Fail(node, what + ": " + e.Message());
            }
        } else {
            Fail(node, what + " must be an integer");
        }
        if (value < low || value > high) {
            Fail(node, what + " " + std::to_string(value) + " is out of range (allowed: " +
                           std::to_string(low) + " to " + std::to_string(high) + ")");
        }
        return value;
    }

    const ViewFailure& fail_;
};

} // namespace

BlockView ReadBlockView(const toml::node& node, const ViewFailure& fail) {
    return ViewReader(fail).Read(node);
}

} // namespace velmor::project
