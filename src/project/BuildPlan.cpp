#include "project/BuildPlan.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "project/BlockCodec.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"

namespace velmor::project {
namespace {

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Hex(std::int64_t value) {
    std::string text = "$"; // appended: see Quoted in project/ProjectFile.cpp
    text += IntToHex(value, 6);
    return text;
}

// "$0001F0 - $000217": the first and the last byte of count bytes at offset.
std::string Range(std::int64_t offset, std::int64_t count) {
    return Hex(offset) + " - " + Hex(offset + count - 1);
}

// The first word of a grid with bit 15 set, as "row R, column C ($XXXX)", or
// empty when there is none.
std::string WordWithBit15(std::span<const std::uint8_t> grid) {
    for (std::size_t i = 0; i + 1 < grid.size(); i += 2) {
        if ((grid[i] & 0x80) != 0) {
            const std::size_t cell = i / 2;
            return "row " + std::to_string(cell / kMapColumns + 1) + ", column " +
                   std::to_string(cell % kMapColumns + 1) + " ($" +
                   IntToHex((grid[i] << 8) | grid[i + 1], 4) + ")";
        }
    }
    return {};
}

// How a data block's size ends inside a packet, or empty when its packets
// end at its size. packed holds the packed bytes at offset: every packet up
// to size lies inside it.
std::string CutPacket(std::span<const std::uint8_t> packed, std::int64_t offset, std::int64_t size) {
    std::int64_t done = 0;
    std::int64_t at = offset;
    while (done < size) {
        const std::uint8_t header = packed[static_cast<std::size_t>(at - offset)];
        const std::int64_t count = header < 0x80 ? header + 1 : header == 0x80 ? 129 : 257 - header;
        if (done + count > size) {
            return "its size " + std::to_string(size) + " ends inside the " +
                   (header < 0x80 ? "literal" : "repeat") + " packet at " + Hex(at) + " (unpacked bytes " +
                   std::to_string(done + 1) + " to " + std::to_string(done + count) +
                   "): the block is longer than its size";
        }
        done += count;
        at += header < 0x80 ? count + 1 : 2;
    }
    return {};
}

} // namespace

std::vector<MeasuredBlock> MeasureBlocks(const ProjectTable& table, std::span<const std::uint8_t> file) {
    MemoryBytes bytes(file);
    return MeasureBlocks(table, bytes);
}

std::vector<MeasuredBlock> MeasureBlocks(const ProjectTable& table, FileBytes& file) {
    const std::int64_t length = file.Length();
    std::vector<MeasuredBlock> measured(table.blocks.size());
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        const BlockEntry& block = table.blocks[i];
        MeasuredBlock& m = measured[i];
        const std::string place = BlockPlace(table, block) + ": ";
        try {
            UnpackedBlock unpacked = UnpackBlock(file, block.kind, block.offset, block.size);
            m.packedSize = unpacked.packedSize;
            m.bytes = std::move(unpacked.bytes);
            if (block.kind == BlockKind::Data)
                m.cutPacket = CutPacket(unpacked.packed, block.offset, block.size);
        } catch (const EBlockError& e) {
            m.problem = place + e.Message();
            m.room = block.room.value_or(0);
            continue;
        }
        m.room = block.room.value_or(m.packedSize);
        if (m.packedSize > m.room) {
            m.problem = place + "its packed bytes (" + Bytes(m.packedSize) + ", " +
                        Range(block.offset, m.packedSize) + ") do not fit its room of " + Bytes(m.room);
        } else if (block.offset + std::int64_t{m.room} > length) {
            m.problem = place + "its room " + Range(block.offset, m.room) +
                        " reaches past the end of the file (" + Bytes(length) + ")";
        }
    }

    // Rooms that overlap: in offset order, each room must start at or after
    // the end of every room before it.
    std::vector<std::size_t> order(table.blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return table.blocks[a].offset < table.blocks[b].offset;
    });
    std::optional<std::size_t> reach; // the block whose room ends last so far
    auto end = [&](std::size_t i) { return table.blocks[i].offset + measured[i].room; };
    for (const std::size_t i : order) {
        if (measured[i].room == 0) continue; // unreadable, with no room given: nothing to compare
        if (reach && table.blocks[i].offset < end(*reach) && measured[i].problem.empty()) {
            const BlockEntry& other = table.blocks[*reach];
            measured[i].problem = BlockPlace(table, table.blocks[i]) + ": its room " +
                                  Range(table.blocks[i].offset, measured[i].room) +
                                  " overlaps the room of block \"" + other.name + "\" (line " +
                                  std::to_string(other.place.line) + ", " +
                                  Range(other.offset, measured[*reach].room) + ")";
        }
        if (!reach || end(i) > end(*reach)) reach = i;
    }
    return measured;
}

BuildPlan PlanBuild(const ProjectTable& table, std::span<const std::uint8_t> file,
                    const std::vector<MeasuredBlock>& measured,
                    const std::vector<std::optional<ByteArray>>& blockFiles, const PlanOptions& options) {
    MemoryBytes bytes(file);
    return PlanBuild(table, bytes, measured, blockFiles, options);
}

BuildPlan PlanBuild(const ProjectTable& table, FileBytes& file, const std::vector<MeasuredBlock>& measured,
                    const std::vector<std::optional<ByteArray>>& blockFiles, const PlanOptions& options) {
    if (measured.size() != table.blocks.size() || blockFiles.size() != table.blocks.size()) {
        throw std::invalid_argument("PlanBuild: one measurement and one block file a block");
    }
    BuildPlan plan;
    plan.blocks.resize(table.blocks.size());
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        const BlockEntry& block = table.blocks[i];
        const MeasuredBlock& m = measured[i];
        PlannedBlock& p = plan.blocks[i];
        const std::string place = BlockPlace(table, block) + ": ";
        p.newPackedSize = m.packedSize;

        if (!m.problem.empty()) {
            p.state = BlockState::Unreadable;
            p.problem = m.problem;
        } else if (!blockFiles[i]) {
            p.state = BlockState::Missing;
            p.problem = place + BlockFilePath(table, block) + " is missing (extract writes it)";
        } else if (*blockFiles[i] == m.bytes) {
            p.state = BlockState::Untouched;
            if (options.compareRepacking && !m.cutPacket.empty()) p.problem = place + m.cutPacket;
            if (options.compareRepacking) {
                const ByteArray repacked = PackBlock(block.kind, m.bytes, false);
                ByteArray original(static_cast<std::size_t>(m.packedSize));
                file.Read(block.offset, original);
                p.windowRepacks =
                    std::equal(repacked.begin(), repacked.end(), original.begin(), original.end());
            }
        } else {
            p.state = BlockState::Edited;
            const ByteArray& bytes = *blockFiles[i];
            const std::string bit15 = block.kind == BlockKind::Map ? WordWithBit15(bytes) : std::string();
            if (!m.cutPacket.empty()) {
                p.problem = place + m.cutPacket + "; packing the edit would cut the rest away";
            } else if (bytes.size() != m.bytes.size()) {
                p.problem = place + BlockFilePath(table, block) + " holds " +
                            Bytes(std::int64_t(bytes.size())) + ", the block " +
                            Bytes(std::int64_t(m.bytes.size())) +
                            (block.kind == BlockKind::Map
                                 ? ": a map block is its grid, always this size"
                                 : ": a block keeps its size (change size in the table to change it)");
            } else if (!bit15.empty()) {
                p.problem = place + "the word at " + bit15 + " of " + BlockFilePath(table, block) +
                            " has bit 15 set, which a packed map does not keep";
            } else {
                p.packing = options.best ? Packing::Shortest : Packing::Window;
                p.packed = PackBlock(block.kind, bytes, options.best);
                if (!options.best && std::ssize(p.packed) > m.room) {
                    p.packing = Packing::Shortest;
                    p.packed = PackBlock(block.kind, bytes, true);
                }
                p.newPackedSize = static_cast<std::int32_t>(p.packed.size());
                p.overshoot = std::max<std::int64_t>(0, p.newPackedSize - std::int64_t{m.room});
                if (p.overshoot > 0) {
                    p.problem = place + "packed in " + Bytes(p.newPackedSize) +
                                " even with the shortest packing, " + Bytes(p.overshoot) +
                                " more than its room of " + Bytes(m.room);
                }
            }
        }
        if (!p.problem.empty()) {
            ++plan.problems;
            continue;
        }
        if (p.state == BlockState::Edited) {
            ByteArray old(p.packed.size());
            file.Read(block.offset, old);
            for (std::size_t k = 0; k < p.packed.size(); ++k)
                plan.changedBytes += old[k] != p.packed[k] ? 1 : 0;
        }
    }
    return plan;
}

std::vector<FileEdit> PlannedEdits(const ProjectTable& table, const BuildPlan& plan) {
    if (plan.problems != 0) throw std::logic_error("PlannedEdits: a plan with problems");
    std::vector<FileEdit> edits;
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        const PlannedBlock& p = plan.blocks[i];
        if (p.state == BlockState::Edited && !p.packed.empty())
            edits.push_back({p.movedTo.value_or(table.blocks[i].offset), p.packed});
    }
    for (const RoomFill& fill : plan.fills)
        edits.push_back({fill.offset, fill.bytes});
    for (const auto& [at, value] : plan.pointerWrites)
        edits.push_back({at, std::span(&value, 1)});
    std::sort(edits.begin(), edits.end(),
              [](const FileEdit& a, const FileEdit& b) { return a.offset < b.offset; });
    // The table's checks keep rooms, free space and pointers apart, and the
    // move plan carves the fills: writers rely on edits that do not overlap.
    for (std::size_t i = 1; i < edits.size(); ++i) {
        if (edits[i - 1].offset + static_cast<std::int64_t>(edits[i - 1].bytes.size()) > edits[i].offset)
            throw std::logic_error("PlannedEdits: edits that overlap");
    }
    return edits;
}

void ApplyPlan(const ProjectTable& table, const BuildPlan& plan, std::span<std::uint8_t> file) {
    if (plan.problems != 0) throw std::logic_error("ApplyPlan: a plan with problems");
    for (const FileEdit& edit : PlannedEdits(table, plan))
        std::copy(edit.bytes.begin(), edit.bytes.end(), file.begin() + edit.offset);
}

} // namespace velmor::project
