#include "project/ProjectFile.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "project/Toml.h"
#include "project/ViewTable.h"

#include "project/NameFold.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"

namespace velmor::project {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

// Appended rather than "\"" + ...: GCC 12 at -O3 warns falsely (restrict) on
// inserting before a temporary string.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    return quoted + "\"";
}

SourcePlace PlaceOf(const toml::source_region& region) {
    return {static_cast<std::uint32_t>(region.begin.line), static_cast<std::uint32_t>(region.begin.column)};
}

std::string TypeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "an array";
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a floating-point number";
    case toml::node_type::boolean:
        return "a boolean";
    default:
        return "a date or time";
    }
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
    return lower;
}

// Why name is no plain file name that stays inside its folder on every
// system, or empty when it is one.
std::string NameFault(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxNameBytes)
        return "the name is longer than " + std::to_string(kMaxNameBytes) + " bytes";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            return "a name may not hold / \\ : * ? \" < > | or control characters";
        }
    }
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') {
        return "a name may not start or end with a space, nor end with a dot";
    }
    // Windows keeps these names for devices, whatever follows the first dot;
    // COM and LPT take a digit or a superscript 1, 2 or 3.
    static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                                 "nul", "conin$", "conout$"};
    const std::string base = LowerAscii(name.substr(0, name.find('.')));
    const bool port = base.starts_with("com") || base.starts_with("lpt");
    const std::string_view number = port ? std::string_view(base).substr(3) : std::string_view();
    const bool numbered = (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
                          number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
    if (numbered || std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) {
        return "Windows keeps the name " + Quoted(base) + " for a device";
    }
    // "TITLE~1": Windows gives long names such short names too, so this one
    // may already name another block's file.
    const std::size_t tilde = base.rfind('~');
    if (tilde != std::string::npos && tilde + 1 < base.size() &&
        std::all_of(base.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, base.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        return "Windows may give another file the short name " + Quoted(name.substr(0, name.find('.')));
    }
    return {};
}

// Why path is not a relative path inside the project's folder ("/" between
// folders), or empty when it is one. With climb, ".." may lead out of it.
std::string PathFault(std::string_view path, bool climb) {
    if (path.empty()) return "it is empty";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    }
    if (path.find('\\') != std::string_view::npos) return "it holds \\: write / between folders";
    if (path.front() == '/' || (path.size() >= 2 && path[1] == ':')) {
        return "it is not relative to the project file's folder";
    }
    if (!climb) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            if (path.substr(start, slash - start) == "..") return "it leads out of the project file's folder";
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    return {};
}

// The components of a relative path, with "." and empty ones dropped and
// ".." taken back; empty when it leads out of its folder.
std::vector<std::u32string> FoldedComponents(std::string_view path) {
    std::vector<std::u32string> components;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..") {
            if (components.empty()) return {};
            components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(FoldedName(part));
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components;
}

// Ends the key or the block at hand after its problem was noted.
struct Skip {};

class Loader {
public:
    Loader(std::string_view text, const std::string& projectName) : text_(text) {
        table_.projectName = projectName;
    }

    ProjectTable Load() {
        toml::table root;
        try {
            root = toml::parse(text_, table_.projectName);
        } catch (const toml::parse_error& e) {
            throw EProjectTableError({PlaceText(table_.projectName, PlaceOf(e.source())) +
                                      ": not a valid TOML file: " + std::string(e.description())});
        }

        bool haveFile = false;
        bool haveFolder = true;
        for (auto&& [key, node] : root) {
            try {
                if (key == "file") {
                    haveFile = false;
                    table_.file = PathString(node, "file", true);
                    table_.filePlace = PlaceOf(node.source());
                    haveFile = true;
                } else if (key == "folder") {
                    haveFolder = false;
                    table_.folder = PathString(node, "folder", false);
                    haveFolder = true;
                } else if (key == "block") {
                    Blocks(node);
                } else if (key == "free") {
                    FreeRanges(node);
                } else {
                    Fail(PlaceOf(key.source()),
                         "unknown key " + Quoted(key.str()) +
                             " (a project has file, folder, [[block]] and [[free]] tables)");
                }
            } catch (const Skip&) {
            }
        }
        if (!haveFile && root.get("file") == nullptr) {
            Note({1, 1}, "the key \"file\" is missing: it names the file that holds the blocks");
        }
        if (haveFile && haveFolder) RefuseBlockFilesOnProjectFiles();
        RefuseOverlappingFreeRanges();
        RefuseSharedPointerBytes();
        if (!problems_.empty()) {
            std::stable_sort(problems_.begin(), problems_.end(), [](const Problem& a, const Problem& b) {
                return a.place.line != b.place.line ? a.place.line < b.place.line
                                                    : a.place.column < b.place.column;
            });
            std::vector<std::string> messages;
            for (Problem& problem : problems_)
                messages.push_back(std::move(problem.message));
            throw EProjectTableError(std::move(messages));
        }
        return std::move(table_);
    }

private:
    struct Problem {
        SourcePlace place;
        std::string message;
    };

    void Note(SourcePlace place, const std::string& message) const {
        problems_.push_back({place, PlaceText(table_.projectName, place) + ": " + message});
    }

    [[noreturn]] void Fail(SourcePlace place, const std::string& message) const {
        Note(place, message);
        throw Skip{};
    }

    // A block's file that is the project's file (extract would write over
    // it) or the project file itself.
    void RefuseBlockFilesOnProjectFiles() const {
        const std::vector<std::u32string> file = FoldedComponents(table_.file);
        const std::string_view projectName = table_.projectName;
        const std::size_t slash = projectName.find_last_of("/\\");
        const std::vector<std::u32string> self = {
            FoldedName(slash == std::string_view::npos ? projectName : projectName.substr(slash + 1))};
        const std::vector<std::u32string> folder = FoldedComponents(table_.folder);
        for (const BlockEntry& block : table_.blocks) {
            std::vector<std::u32string> path = folder;
            path.push_back(FoldedName(BlockFileName(block)));
            const std::string shown = BlockFilePath(table_, block);
            if (path == file) {
                Note(block.place, "block " + Quoted(block.name) + ": its block file " + Quoted(shown) +
                                      " is the project's file " + Quoted(table_.file) + " (line " +
                                      std::to_string(table_.filePlace.line) +
                                      "), which extract would write over: rename the block or set folder");
            } else if (path == self) {
                Note(block.place, "block " + Quoted(block.name) + ": its block file " + Quoted(shown) +
                                      " is this project file: rename the block or set folder");
            }
        }
    }

    std::string PathString(const toml::node& node, std::string_view key, bool climb) const {
        const auto* value = node.as_string();
        if (value == nullptr)
            Fail(PlaceOf(node.source()), std::string(key) + " must be a string, not " + TypeName(node));
        const std::string& path = value->get();
        if (const std::string fault = PathFault(path, climb); !fault.empty()) {
            Fail(PlaceOf(node.source()), std::string(key) + " " + Quoted(path) + ": " + fault);
        }
        return path;
    }

    // The [[key]] tables of node, or the table's refusal.
    const toml::array& TableList(const toml::node& node, const std::string& key) const {
        const auto* array = node.as_array();
        if (array == nullptr ||
            !std::all_of(array->begin(), array->end(), [](const toml::node& n) { return n.is_table(); })) {
            Fail(PlaceOf(node.source()), key + " must be a list of [[" + key + "]] tables");
        }
        return *array;
    }

    void Blocks(const toml::node& node) {
        const toml::array& array = TableList(node, "block");
        table_.blocks.reserve(array.size());
        for (const toml::node& element : array) {
            try {
                Block(*element.as_table());
            } catch (const Skip&) {
            }
        }
    }

    // "block "title"", or "block 3" for a block whose name is not known.
    std::string Label(const BlockEntry& block) const {
        return block.name.empty() ? "block " + std::to_string(table_.blocks.size() + 1)
                                  : "block " + Quoted(block.name);
    }

    [[noreturn]] void FailIn(const BlockEntry& block, SourcePlace place, const std::string& message) const {
        Fail(place, Label(block) + ": " + message);
    }

    void Block(const toml::table& source) {
        BlockEntry block;
        block.place = PlaceOf(source.source());

        // The name first, so that every later message can name the block.
        if (const toml::node* name = source.get("name")) {
            const auto* value = name->as_string();
            if (value == nullptr)
                FailIn(block, PlaceOf(name->source()), "name must be a string, not " + TypeName(*name));
            if (const std::string fault = NameFault(value->get()); !fault.empty()) {
                FailIn(block, PlaceOf(name->source()),
                       "name " + Quoted(value->get()) + " is not a plain file name: " + fault);
            }
            block.name = value->get();
        } else {
            FailIn(block, block.place, "the key \"name\" is missing");
        }

        const toml::node* size = nullptr;
        const toml::node* offset = nullptr;
        const toml::node* room = nullptr;
        for (auto&& [key, node] : source) {
            if (key == "name") continue;
            if (key == "kind") {
                const auto* value = node.as_string();
                if (value != nullptr && value->get() == "data") {
                    block.kind = BlockKind::Data;
                } else if (value != nullptr && value->get() == "map") {
                    block.kind = BlockKind::Map;
                } else {
                    FailIn(block, PlaceOf(node.source()),
                           "kind must be \"data\" or \"map\", not " +
                               (value != nullptr ? Quoted(value->get()) : TypeName(node)));
                }
            } else if (key == "offset") {
                offset = &node;
            } else if (key == "size") {
                size = &node;
            } else if (key == "room") {
                room = &node;
            } else if (key == "view") {
                block.view = ReadBlockView(node, [&](SourcePlace place, const std::string& message) {
                    FailIn(block, place, message);
                });
            } else if (key == "pointers") {
                Pointers(block, node);
            } else {
                FailIn(block, PlaceOf(key.source()),
                       "unknown key " + Quoted(key.str()) +
                           " (a block has name, kind, offset, size, room, pointers and view)");
            }
        }

        if (offset == nullptr) FailIn(block, block.place, "the key \"offset\" is missing");
        block.offset = Number(block, *offset, "offset", 0, kMaxOffset, "", true);

        if (block.kind == BlockKind::Map) {
            const auto grid = static_cast<std::int64_t>(kMapBytes);
            block.size = static_cast<std::int32_t>(
                size == nullptr ? grid
                                : Number(block, *size, "size", grid, grid, ": a map block is its grid"));
        } else {
            if (size == nullptr)
                FailIn(block, block.place, "the key \"size\" is missing: a data block needs it");
            block.size = static_cast<std::int32_t>(Number(block, *size, "size", 1, kMaxDataSize, ""));
        }

        if (room != nullptr) {
            block.room =
                static_cast<std::int32_t>(Number(block, *room, "room", 1, kReadWindow,
                                                 ": a block lies within the 16383 bytes from its offset"));
        }

        std::u32string folded = FoldedName(block.name);
        if (const auto taken = names_.find(folded); taken != names_.end()) {
            const BlockEntry& other = table_.blocks[taken->second];
            const char* why = other.name == block.name ? ""
                              : LowerAscii(other.name) == LowerAscii(block.name)
                                  ? " (names that differ only in letter case name the same file)"
                                  : " (names that differ only in letter case or in how a letter is spelt "
                                    "name the same file on Windows and macOS)";
            FailIn(block, PlaceOf(source.get("name")->source()),
                   "the name is taken by block " + Quoted(other.name) + " at line " +
                       std::to_string(other.place.line) + why);
        }
        names_.emplace(folded, table_.blocks.size());
        table_.blocks.push_back(std::move(block));
    }

    // A TOML integer, or a string in the window's syntax (with wide, of
    // 64-bit counts), within low to high.
    std::int64_t Number(const BlockEntry& block, const toml::node& node, std::string_view key,
                        std::int64_t low, std::int64_t high, std::string_view why, bool wide = false) const {
        return Number(Label(block), node, key, low, high, why, wide);
    }

    std::int64_t Number(const std::string& label, const toml::node& node, std::string_view key,
                        std::int64_t low, std::int64_t high, std::string_view why, bool wide = false) const {
        const SourcePlace place = PlaceOf(node.source());
        std::int64_t value = 0;
        std::string shown;
        if (const auto* integer = node.as_integer()) {
            value = integer->get();
            shown = std::to_string(value);
        } else if (const auto* text = node.as_string()) {
            try {
                value = wide ? StrToInt64(text->get()) : StrToInt(text->get());
            } catch (const EConvertError& e) {
                Fail(place, label + ": " + std::string(key) + ": " + e.Message());
            }
            shown = Quoted(text->get());
        } else {
            Fail(place, label + ": " + std::string(key) +
                            " must be an integer or a number in the window's syntax (\"$1F0\"), not " +
                            TypeName(node));
        }
        if (value < low || value > high) {
            const std::string range = low == high
                                          ? "it must be " + std::to_string(low)
                                          : "allowed: " + std::to_string(low) + " to " + std::to_string(high);
            Fail(place, label + ": " + std::string(key) + " " + shown + " is out of range (" + range +
                            std::string(why) + ")");
        }
        return value;
    }

    // pointers = [ { at = ..., format = ..., base = ... or map = ... }, ... ]
    void Pointers(BlockEntry& block, const toml::node& node) {
        const auto* array = node.as_array();
        if (array == nullptr ||
            !std::all_of(array->begin(), array->end(), [](const toml::node& n) { return n.is_table(); })) {
            FailIn(block, PlaceOf(node.source()),
                   "pointers must be a list of tables ({ at = \"$8123\", format = \"le24\" })");
        }
        std::size_t number = 0;
        for (const toml::node& element : *array) {
            ++number;
            try {
                block.pointers.push_back(Pointer(block, *element.as_table(), number));
            } catch (const Skip&) {
            }
        }
    }

    PointerEntry Pointer(const BlockEntry& block, const toml::table& source, std::size_t number) {
        PointerEntry pointer;
        pointer.place = PlaceOf(source.source());
        const std::string label = Label(block) + ": pointer " + std::to_string(number);
        const toml::node* at = nullptr;
        const toml::node* format = nullptr;
        for (auto&& [key, node] : source) {
            if (key == "at") {
                at = &node;
            } else if (key == "format") {
                format = &node;
            } else if (key == "base") {
                pointer.base = Number(label, node, "base", -kMaxOffset, kMaxOffset, "", true);
            } else if (key == "map") {
                const auto* value = node.as_string();
                static constexpr std::array<std::pair<std::string_view, AddressMap>, 3> kMaps = {
                    {{"linear", AddressMap::Linear},
                     {"lorom", AddressMap::LoRom},
                     {"hirom", AddressMap::HiRom}}};
                const auto found = std::find_if(kMaps.begin(), kMaps.end(), [&](const auto& m) {
                    return value != nullptr && m.first == value->get();
                });
                if (found == kMaps.end()) {
                    Fail(PlaceOf(node.source()),
                         label + ": map must be \"linear\", \"lorom\" or \"hirom\", not " +
                             (value != nullptr ? Quoted(value->get()) : TypeName(node)));
                }
                pointer.map = found->second;
            } else {
                Fail(PlaceOf(key.source()), label + ": unknown key " + Quoted(key.str()) +
                                                " (a pointer has at, format, base and map)");
            }
        }
        if (format == nullptr) Fail(pointer.place, label + ": the key \"format\" is missing");
        {
            const auto* value = format->as_string();
            static constexpr std::array<std::pair<std::string_view, PointerFormat>, 6> kFormats = {
                {{"le16", PointerFormat::Le16},
                 {"be16", PointerFormat::Be16},
                 {"le24", PointerFormat::Le24},
                 {"be24", PointerFormat::Be24},
                 {"le32", PointerFormat::Le32},
                 {"be32", PointerFormat::Be32}}};
            const auto found = std::find_if(kFormats.begin(), kFormats.end(), [&](const auto& f) {
                return value != nullptr && f.first == value->get();
            });
            if (found == kFormats.end()) {
                Fail(PlaceOf(format->source()),
                     label + ": format must be le16, be16, le24, be24, le32 or be32, not " +
                         (value != nullptr ? Quoted(value->get()) : TypeName(*format)));
            }
            pointer.format = found->second;
        }
        if (at == nullptr) Fail(pointer.place, label + ": the key \"at\" is missing");
        const int width = PointerWidth(pointer.format);
        if (const auto* list = at->as_array()) {
            if (list->size() != 1 && list->size() != static_cast<std::size_t>(width)) {
                Fail(PlaceOf(at->source()), label + ": at lists " + std::to_string(list->size()) +
                                                " offsets; a " + PointerFormatName(pointer.format) +
                                                " pointer takes one, or one a byte (" +
                                                std::to_string(width) + ", low byte first)");
            }
            for (const toml::node& offset : *list)
                pointer.at.push_back(Number(label, offset, "at", 0, kMaxOffset, "", true));
        } else {
            pointer.at.push_back(Number(label, *at, "at", 0, kMaxOffset, "", true));
        }
        const std::vector<std::int64_t> bytes = PointerBytes(pointer);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (std::count(bytes.begin(), bytes.end(), bytes[i]) > 1) {
                Fail(PlaceOf(at->source()), label + ": two of its bytes are at " + HexText(bytes[i]));
            }
        }
        return pointer;
    }

    // [[free]] tables: offset, size, fill.
    void FreeRanges(const toml::node& node) {
        std::size_t number = 0; // in the table, refused ones counted too
        for (const toml::node& element : TableList(node, "free")) {
            try {
                FreeRangeTable(*element.as_table(), ++number);
            } catch (const Skip&) {
            }
        }
    }

    void FreeRangeTable(const toml::table& source, std::size_t number) {
        FreeRange range;
        range.place = PlaceOf(source.source());
        const std::string label = "free " + std::to_string(number);
        const toml::node* offset = nullptr;
        const toml::node* size = nullptr;
        for (auto&& [key, node] : source) {
            if (key == "offset") {
                offset = &node;
            } else if (key == "size") {
                size = &node;
            } else if (key == "fill") {
                range.fill = static_cast<std::uint8_t>(Number(label, node, "fill", 0, 255, ": a byte"));
            } else {
                Fail(PlaceOf(key.source()), label + ": unknown key " + Quoted(key.str()) +
                                                " (free space has offset, size and fill)");
            }
        }
        if (offset == nullptr) Fail(range.place, label + ": the key \"offset\" is missing");
        if (size == nullptr) Fail(range.place, label + ": the key \"size\" is missing");
        range.offset = Number(label, *offset, "offset", 0, kMaxOffset, "", true);
        range.size = Number(label, *size, "size", 1, kMaxOffset + 1 - range.offset,
                            ": it ends inside the largest offset", true);
        if (range.fill && table_.fill && *range.fill != *table_.fill) {
            const auto first = std::find_if(table_.free.begin(), table_.free.end(),
                                            [](const FreeRange& r) { return r.fill.has_value(); });
            Fail(PlaceOf(source.get("fill")->source()),
                 label + ": fill " + std::to_string(*range.fill) + " differs from the fill " +
                     std::to_string(*table_.fill) + " at line " + std::to_string(first->place.line) +
                     " (the rooms of blocks that move take one fill)");
        }
        if (range.fill) table_.fill = range.fill;
        table_.free.push_back(range);
    }

    std::string FreeLabel(std::size_t index) const {
        const FreeRange& range = table_.free[index];
        return "free " + RangeText(range.offset, range.size) + " (line " + std::to_string(range.place.line) +
               ")";
    }

    // In offset order, each free range must start at or after the end of
    // every one before it.
    void RefuseOverlappingFreeRanges() const {
        std::vector<std::size_t> order(table_.free.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return table_.free[a].offset < table_.free[b].offset;
        });
        std::optional<std::size_t> reach;
        const auto end = [&](std::size_t i) { return table_.free[i].offset + table_.free[i].size; };
        for (const std::size_t i : order) {
            if (reach && table_.free[i].offset < end(*reach)) {
                const std::size_t later = std::max(i, *reach);
                const std::size_t other = std::min(i, *reach);
                Note(table_.free[later].place,
                     "free " + RangeText(table_.free[later].offset, table_.free[later].size) + " overlaps " +
                         FreeLabel(other));
            }
            if (!reach || end(i) > end(*reach)) reach = i;
        }
    }

    // A byte that two pointers take, or that lies in free space.
    void RefuseSharedPointerBytes() const {
        // A byte, and the block and pointer that take it.
        std::map<std::int64_t, std::pair<const BlockEntry*, const PointerEntry*>> owners;
        for (const BlockEntry& block : table_.blocks) {
            for (const PointerEntry& pointer : block.pointers) {
                const std::string label = "block " + Quoted(block.name) + ": " + PointerText(pointer);
                bool shared = false;
                bool inFree = false;
                for (const std::int64_t byte : PointerBytes(pointer)) {
                    const auto [owner, added] = owners.emplace(byte, std::pair(&block, &pointer));
                    if (!added && !shared) {
                        shared = true;
                        const auto& [otherBlock, other] = owner->second;
                        Note(pointer.place, label + " shares the byte " + HexText(byte) + " with the " +
                                                PointerText(*other) + " of block " +
                                                Quoted(otherBlock->name) + " (line " +
                                                std::to_string(other->place.line) + ")");
                    }
                    for (std::size_t f = 0; f < table_.free.size() && !inFree; ++f) {
                        const FreeRange& range = table_.free[f];
                        if (byte >= range.offset && byte < range.offset + range.size) {
                            inFree = true;
                            Note(pointer.place, label + " lies in " + FreeLabel(f) +
                                                    ", where a block that moves may be written");
                        }
                    }
                }
            }
        }
    }

    std::string_view text_;
    ProjectTable table_;
    std::map<std::u32string, std::size_t> names_;
    mutable std::vector<Problem> problems_;
};

} // namespace

EProjectTableError::EProjectTableError(std::vector<std::string> problems)
    : EProjectError(ErrorCode::ProjectTable,
                    [&] {
                        std::string message;
                        for (const std::string& problem : problems)
                            message += (message.empty() ? "" : "\n") + problem;
                        return message;
                    }()),
      problems_(std::move(problems)) {}

std::string PlaceText(const std::string& projectName, SourcePlace place) {
    return projectName + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

ProjectTable LoadProject(std::string_view text, const std::string& projectName) {
    return Loader(text, projectName).Load();
}

std::string BlockPlace(const ProjectTable& table, const BlockEntry& block) {
    return PlaceText(table.projectName, block.place) + ": block " + Quoted(block.name);
}

std::string BlockFileName(const BlockEntry& block) { return block.name + std::string(kBlockFileExtension); }

std::string BlockFilePath(const ProjectTable& table, const BlockEntry& block) {
    std::string folder = table.folder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder == "." ? BlockFileName(block) : folder + "/" + BlockFileName(block);
}

const char* KindName(BlockKind kind) { return kind == BlockKind::Map ? "map" : "data"; }

int PointerWidth(PointerFormat format) {
    switch (format) {
    case PointerFormat::Le16:
    case PointerFormat::Be16:
        return 2;
    case PointerFormat::Le24:
    case PointerFormat::Be24:
        return 3;
    case PointerFormat::Le32:
    case PointerFormat::Be32:
        break;
    }
    return 4;
}

const char* PointerFormatName(PointerFormat format) {
    static constexpr std::array<const char*, 6> kNames = {"le16", "be16", "le24", "be24", "le32", "be32"};
    return kNames[static_cast<std::size_t>(format)];
}

std::vector<std::int64_t> PointerBytes(const PointerEntry& pointer) {
    if (pointer.at.size() != 1) return pointer.at;
    const int width = PointerWidth(pointer.format);
    const bool bigEndian = pointer.format == PointerFormat::Be16 || pointer.format == PointerFormat::Be24 ||
                           pointer.format == PointerFormat::Be32;
    std::vector<std::int64_t> bytes(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(i)] = pointer.at[0] + (bigEndian ? width - 1 - i : i);
    return bytes;
}

std::string HexText(std::int64_t value) {
    // A negative address (a base below the offset) keeps its sign; the hex
    // text alone would show its two's complement.
    std::string text = value < 0 ? "-$" : "$"; // appended: see Quoted
    text += IntToHex(value < 0 ? -value : value, 6);
    return text;
}

std::string PointerText(const PointerEntry& pointer) {
    std::string text = "pointer at ";
    for (std::size_t i = 0; i < pointer.at.size(); ++i)
        text += (i == 0 ? "" : ", ") + HexText(pointer.at[i]);
    return text;
}

std::string RangeText(std::int64_t offset, std::int64_t count) {
    return HexText(offset) + " - " + HexText(offset + count - 1);
}

} // namespace velmor::project
