// What a build of a project does, worked out over memory: every block of the
// table measured in the file that holds it, compared with its block file, and
// packed again where it was edited. Nothing is written here; the caller
// writes the new file (or a patch) only when the plan has no problem, so that
// a build changes the whole project or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/FileBytes.h"
#include "project/ProjectFile.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

// A block of the table as the file holds it.
struct MeasuredBlock {
    std::int32_t packedSize = 0; // 0 when it cannot be read
    std::int32_t room = 0;       // the table's room, or the packed size
    ByteArray bytes;             // the unpacked bytes (a map: its grid)
    std::string problem;         // empty, or why the block cannot stay where the table puts it
    std::string cutPacket;       // empty, or how a data block's size ends inside a packet
};

// Unpacks every block of the table from file (the bytes of the project's
// file). A block has a problem when it cannot be read, when its packed bytes
// do not fit its room, when its room reaches past the end of the file, or
// when its room overlaps another block's (the block that starts later is
// named). Each problem names the project file, line and column, and the
// block. A data block whose size ends inside a packet is read, with
// cutPacket naming the packet. Linear in the blocks, after sorting them by
// offset; of the file, only each block's read window is read.
std::vector<MeasuredBlock> MeasureBlocks(const ProjectTable& table, FileBytes& file);
std::vector<MeasuredBlock> MeasureBlocks(const ProjectTable& table, std::span<const std::uint8_t> file);

enum class BlockState {
    Untouched,  // its file holds what the project's file holds
    Edited,     // its file differs
    Missing,    // it has no file
    Unreadable, // measuring it found a problem
};

enum class Packing {
    Original, // the bytes the file holds, kept
    Window,   // packed again with the window's rule
    Shortest, // packed again with the shortest packing
};

struct PlannedBlock {
    BlockState state = BlockState::Untouched;
    Packing packing = Packing::Original;
    ByteArray packed;                  // an edited block's new packed bytes
    std::int32_t newPackedSize = 0;    // the packed size after the build
    std::optional<bool> windowRepacks; // untouched, when asked: the window's packing gives its bytes exactly
    std::int64_t overshoot = 0;        // bytes past its room, even with the shortest packing
    std::string problem;               // empty, or why the build cannot take the block
    std::optional<std::int64_t> movedTo;      // a block that moves to free space: its new offset
    std::vector<std::string> pointerProblems; // its pointers that are wrong today or cannot follow it
};

// Bytes of a room that a block left, filled with the table's fill (no block
// moved there).
struct RoomFill {
    std::int64_t offset = 0;
    ByteArray bytes;
};

struct PlanOptions {
    bool best = false;             // pack every edited block with the shortest packing
    bool compareRepacking = false; // fill windowRepacks of the untouched blocks
};

struct BuildPlan {
    std::vector<PlannedBlock> blocks; // in table order
    std::size_t problems = 0;         // blocks with a problem
    std::int64_t changedBytes = 0;    // bytes of the file that the build changes
    std::size_t moved = 0;            // blocks that move to free space
    std::vector<RoomFill> fills;      // the rooms they left, where the table gives a fill
    std::vector<std::pair<std::int64_t, std::uint8_t>> pointerWrites; // their pointers' new bytes
};

// Plans the build. measured comes from MeasureBlocks over the same file;
// blockFiles holds each block's file (absent when it does not exist), in
// table order. An edited block is packed with the window's rule, or with the
// shortest packing when that does not fit its room (always, with best); it
// must keep the block's size, and a map's words must not use bit 15, which
// the packed map does not keep. An untouched block keeps its bytes. A block
// whose size ends inside a packet is a problem when it was edited (packing
// it again would cut the rest of the block away) and, with compareRepacking
// (a check), always. Of the file, only the bytes of the blocks' rooms are
// read.
BuildPlan PlanBuild(const ProjectTable& table, FileBytes& file, const std::vector<MeasuredBlock>& measured,
                    const std::vector<std::optional<ByteArray>>& blockFiles, const PlanOptions& options);
BuildPlan PlanBuild(const ProjectTable& table, std::span<const std::uint8_t> file,
                    const std::vector<MeasuredBlock>& measured,
                    const std::vector<std::optional<ByteArray>>& blockFiles, const PlanOptions& options);

// Bytes that a build puts over the file at an offset.
struct FileEdit {
    std::int64_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

// The edited blocks of a plan without problems, each at its offset or where
// it moved, the fills of the rooms that moved blocks left and the bytes of
// their pointers, in offset order (they do not overlap): what the build
// writes over the file. The bytes past a shorter block, inside its room,
// stay as they were. The edits refer to the plan's bytes.
std::vector<FileEdit> PlannedEdits(const ProjectTable& table, const BuildPlan& plan);

// Puts the edited blocks of a plan without problems into file, each at its
// offset or where it moved (PlannedEdits).
void ApplyPlan(const ProjectTable& table, const BuildPlan& plan, std::span<std::uint8_t> file);

} // namespace velmor::project
