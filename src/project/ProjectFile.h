// The project file: a TOML table of the packed blocks of one file.
//
//   file = "GAME.DAT"     # the file that holds the blocks, relative to the project file's folder
//   folder = "blocks"     # where the unpacked blocks live (default "blocks")
//
//   [[block]]
//   name = "title"        # unique; its unpacked bytes live in <folder>/<name>.bin
//   kind = "data"         # "data" (default) or "map"
//   offset = 0x1F0        # TOML integer, or a string in the window's syntax: "$1F0"
//   size = 225            # unpacked bytes; required for data, 2240 (the grid) for a map
//   room = 40             # optional: bytes the block may take; default its packed size in file
//   pointers = [ { at = "$8123", format = "le24", map = "lorom" } ]
//                         # optional: where the program keeps the block's address
//   [block.view]          # optional: how the block is drawn as tiles (project/BlockView.h)
//
//   [[free]]              # bytes a build may give a block that grew past its room
//   offset = "$1F0000"
//   size = 0x10000
//   fill = 0xFF           # optional: what the room of a block that moved is filled with
//
// Loading checks the table itself; what needs the file's bytes (offsets inside
// it, rooms that overlap) is checked when the blocks are measured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block/Kind.h"
#include "block/Limits.h"
#include "project/BlockView.h"
#include "velmor/Errors.h"

namespace velmor::project {

// A refusal of a project file or of one of its blocks. The message names the
// project file, the line and the column, and the block.
class EProjectError : public Exception {
public:
    explicit EProjectError(std::string message) : Exception(ErrorCode::Project, std::move(message)) {}

protected:
    using Exception::Exception;
};

// A project file refused for one or more problems, each a message as
// EProjectError gives it, in the order of their places; Message() is them
// all, a line each.
class EProjectTableError : public EProjectError {
public:
    explicit EProjectTableError(std::vector<std::string> problems);
    const std::vector<std::string>& Problems() const noexcept { return problems_; }

private:
    std::vector<std::string> problems_;
};

// A block of the table is data or a map: the block layer's kind.
using BlockKind = block::Kind;

// Where something stands in the project file; 0 when unknown.
struct SourcePlace {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// The read window: a block lies within this many bytes from its offset, as
// the window reads it; no room is larger.
using block::kReadWindow;
// The largest unpacked size of a data block.
inline constexpr std::int32_t kMaxDataSize = block::kMaxUnpackedSize;
// The largest offset: files of 2 GiB and more (disc images) hold blocks too;
// 2^53 - 1 is the largest count that JSON readers (the page's numbers) keep
// exactly.
inline constexpr std::int64_t kMaxOffset = (std::int64_t{1} << 53) - 1;
// The folder of the block files when the project names none.
inline constexpr std::string_view kDefaultFolder = "blocks";
// What follows a block's name in the name of its file.
inline constexpr std::string_view kBlockFileExtension = ".bin";

// How a pointer keeps its address: two, three or four bytes, low byte first
// (Le) or high byte first (Be).
enum class PointerFormat { Le16, Be16, Le24, Be24, Le32, Be32 };

// How the program sees a file offset: as it is, or in one of the two common
// bank layouts of a 24-bit address bus (see AddressOf in project/Pointers.h).
enum class AddressMap { Linear, LoRom, HiRom };

// A place where the program keeps a block's address.
struct PointerEntry {
    // The offsets of its bytes: one (the bytes follow each other) or one a
    // byte, low byte first (a split table).
    std::vector<std::int64_t> at;
    PointerFormat format = PointerFormat::Le16;
    AddressMap map = AddressMap::Linear;
    std::int64_t base = 0; // added to the mapped offset
    SourcePlace place;     // the pointer's table
};

// Bytes of the file that a build may give a block that moves ([[free]]).
struct FreeRange {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::optional<std::uint8_t> fill; // what a room a block left is filled with
    SourcePlace place;
};

struct BlockEntry {
    std::string name;
    BlockKind kind = BlockKind::Data;
    std::int64_t offset = 0;
    std::int32_t size = 0;            // unpacked bytes; kMapBytes for a map
    std::optional<std::int32_t> room; // absent: the block's packed size in the file
    SourcePlace place;                // the block's table ([[block]])
    std::optional<BlockView> view;    // how it is drawn as tiles ([block.view])
    std::vector<PointerEntry> pointers;
};

struct ProjectTable {
    std::string projectName; // the project file as messages name it
    std::string file;        // relative to the project file's folder, "/" between folders
    SourcePlace filePlace;   // where the table names it
    std::string folder{kDefaultFolder};
    std::vector<BlockEntry> blocks;
    std::vector<FreeRange> free;      // in table order; they do not overlap
    std::optional<std::uint8_t> fill; // the fill of the free ranges that give one (they agree)
};

// Reads a project file's text. projectName is how messages name the file.
// Throws EProjectTableError, with every problem it finds, for text that is
// not TOML, a missing or misspelt key, a value of the wrong type or out of
// range, a name that is not a plain file name (a Windows device, an 8.3 short
// form), two blocks of the same name (letter case and the spelling of
// accented letters aside, as Windows and macOS compare file names), a file or
// folder that is not a relative path inside the project's folder (a folder
// may not climb out with ".."), and a block whose file would be the
// project's file or the project file itself. Free ranges that overlap each
// other or give different fills are refused, and so are pointers that
// share a byte or lie in free space; what needs the blocks' rooms is checked
// by TableLayoutProblems (project/MovePlan.h).
ProjectTable LoadProject(std::string_view text, const std::string& projectName);

// "game.toml:7:1", the start of a message about a place in the table.
std::string PlaceText(const std::string& projectName, SourcePlace place);

// "game.toml:7:1: block "title"", the start of a message about block.
std::string BlockPlace(const ProjectTable& table, const BlockEntry& block);

// The block's file name inside the folder: its name and ".bin".
std::string BlockFileName(const BlockEntry& block);

// The block's file relative to the project's folder, "blocks/title.bin", as
// messages name it.
std::string BlockFilePath(const ProjectTable& table, const BlockEntry& block);

const char* KindName(BlockKind kind);

// The bytes a pointer takes: 2, 3 or 4.
int PointerWidth(PointerFormat format);

// "le24".
const char* PointerFormatName(PointerFormat format);

// The offsets of each of a pointer's bytes, low byte first.
std::vector<std::int64_t> PointerBytes(const PointerEntry& pointer);

// "pointer at $008123" or "pointer at $009000, $009100, $009200", as
// messages name a pointer.
std::string PointerText(const PointerEntry& pointer);

// "$0001F0": an offset or an address as messages show it ("-$000100" below 0).
std::string HexText(std::int64_t value);

// "$1F0000 - $1FFFFF": the first and the last of count bytes at offset.
std::string RangeText(std::int64_t offset, std::int64_t count);

} // namespace velmor::project
