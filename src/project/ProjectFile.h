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
//   [block.view]          # optional: how the block is drawn as tiles (project/BlockView.h)
//
// Loading checks the table itself; what needs the file's bytes (offsets inside
// it, rooms that overlap) is checked when the blocks are measured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/BlockView.h"
#include "velmor/Errors.h"

namespace velmor::project {

// A refusal of a project file or of one of its blocks. The message names the
// project file, the line and the column, and the block.
class EProjectError : public Exception {
public:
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

enum class BlockKind { Data, Map };

// Where something stands in the project file; 0 when unknown.
struct SourcePlace {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// The read window: a block lies within this many bytes from its offset, as
// the window reads it; no room is larger.
inline constexpr std::int32_t kReadWindow = 16'383;
// The largest unpacked size of a data block.
inline constexpr std::int32_t kMaxDataSize = 65'535;
// The largest offset: files of 2 GiB and more (disc images) hold blocks too;
// 2^53 - 1 is the largest count that JSON readers (the page's numbers) keep
// exactly.
inline constexpr std::int64_t kMaxOffset = (std::int64_t{1} << 53) - 1;
// The folder of the block files when the project names none.
inline constexpr std::string_view kDefaultFolder = "blocks";
// What follows a block's name in the name of its file.
inline constexpr std::string_view kBlockFileExtension = ".bin";

struct BlockEntry {
    std::string name;
    BlockKind kind = BlockKind::Data;
    std::int64_t offset = 0;
    std::int32_t size = 0;            // unpacked bytes; kMapBytes for a map
    std::optional<std::int32_t> room; // absent: the block's packed size in the file
    SourcePlace place;                // the block's table ([[block]])
    std::optional<BlockView> view;    // how it is drawn as tiles ([block.view])
};

struct ProjectTable {
    std::string projectName; // the project file as messages name it
    std::string file;        // relative to the project file's folder, "/" between folders
    SourcePlace filePlace;   // where the table names it
    std::string folder{kDefaultFolder};
    std::vector<BlockEntry> blocks;
};

// Reads a project file's text. projectName is how messages name the file.
// Throws EProjectTableError, with every problem it finds, for text that is
// not TOML, a missing or misspelt key, a value of the wrong type or out of
// range, a name that is not a plain file name (a Windows device, an 8.3 short
// form), two blocks of the same name (letter case and the spelling of
// accented letters aside, as Windows and macOS compare file names), a file or
// folder that is not a relative path inside the project's folder (a folder
// may not climb out with ".."), and a block whose file would be the
// project's file or the project file itself.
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

} // namespace velmor::project
