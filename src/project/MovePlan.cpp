#include "project/MovePlan.h"

#include <algorithm>
#include <optional>

#include "project/Pointers.h"

namespace velmor::project {
namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    return quoted + "\"";
}

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

struct Problem {
    SourcePlace place;
    std::string message;
};

// A stretch of bytes: free space, or a block's room.
struct Span {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::int64_t End() const { return offset + size; }
};

// "pointer at $008123 (le24, lorom)".
std::string PointerLabel(const PointerEntry& pointer) {
    std::string text = PointerText(pointer) + " (" + PointerFormatName(pointer.format);
    if (pointer.map != AddressMap::Linear) text += std::string(", ") + AddressMapName(pointer.map);
    return text + ")";
}

std::string PointerPlace(const ProjectTable& table, const BlockEntry& block, const PointerEntry& pointer) {
    return PlaceText(table.projectName, pointer.place) + ": block " + Quoted(block.name) + ": " +
           PointerLabel(pointer);
}

// Where a block of count bytes goes in range: at its start, or at the next
// bank boundary when it would run across one; empty when it does not fit.
std::optional<std::int64_t> PlaceIn(const Span& range, std::int64_t count, std::int64_t bank) {
    std::int64_t at = range.offset;
    if (bank > 0 && at / bank != (at + count - 1) / bank) at = (at / bank + 1) * bank;
    if (at + count > range.End()) return std::nullopt;
    return at;
}

// Takes [at, at + count) out of the free space.
void Take(std::vector<Span>& free, std::int64_t at, std::int64_t count) {
    std::vector<Span> rest;
    for (const Span& range : free) {
        if (at >= range.End() || at + count <= range.offset) {
            rest.push_back(range);
            continue;
        }
        if (at > range.offset) rest.push_back({range.offset, at - range.offset});
        if (at + count < range.End()) rest.push_back({at + count, range.End() - at - count});
    }
    free = std::move(rest);
}

// Gives span back to the free space, joined with the free space it touches.
void Give(std::vector<Span>& free, Span span) {
    free.push_back(span);
    std::sort(free.begin(), free.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    std::vector<Span> joined;
    for (const Span& range : free) {
        if (!joined.empty() && joined.back().End() >= range.offset) {
            joined.back().size = std::max(joined.back().End(), range.End()) - joined.back().offset;
        } else {
            joined.push_back(range);
        }
    }
    free = std::move(joined);
}

// Why the pointer does not hold the block's address today, or empty.
std::string WrongToday(const ProjectTable& table, const BlockEntry& block, const PointerEntry& pointer,
                       FileBytes& file) {
    const std::optional<std::int64_t> address = AddressOf(pointer, block.offset);
    if (!address) {
        return PointerPlace(table, block, pointer) + ": its map cannot place the block's offset " +
               HexText(block.offset) + " (lorom and hirom map the first 4 MiB)";
    }
    const std::int64_t value = ReadPointer(pointer, file);
    if (value == *address) return {};
    return PointerPlace(table, block, pointer) + " holds " + HexText(value) + ", not the block's address " +
           HexText(*address) + " (offset " + HexText(block.offset) + ")";
}

} // namespace

std::vector<std::string> TableLayoutProblems(const ProjectTable& table,
                                             const std::vector<MeasuredBlock>& measured,
                                             std::int64_t fileSize) {
    std::vector<Problem> problems;
    std::vector<std::size_t> rooms; // the blocks with a room, by offset
    for (std::size_t i = 0; i < table.blocks.size(); ++i)
        if (measured[i].room > 0) rooms.push_back(i);
    std::stable_sort(rooms.begin(), rooms.end(), [&](std::size_t a, std::size_t b) {
        return table.blocks[a].offset < table.blocks[b].offset;
    });
    const auto roomOf = [&](std::size_t i) { return Span{table.blocks[i].offset, measured[i].room}; };
    // A block whose room holds a byte of [offset, offset + count), if any.
    const auto roomAt = [&](std::int64_t offset, std::int64_t count) -> std::optional<std::size_t> {
        auto next = std::lower_bound(rooms.begin(), rooms.end(), offset, [&](std::size_t i, std::int64_t at) {
            return table.blocks[i].offset < at;
        });
        if (next != rooms.begin() && roomOf(*std::prev(next)).End() > offset) return *std::prev(next);
        if (next != rooms.end() && table.blocks[*next].offset < offset + count) return *next;
        return std::nullopt;
    };
    const auto roomText = [&](std::size_t i) {
        return "the room of block " + Quoted(table.blocks[i].name) + " (line " +
               std::to_string(table.blocks[i].place.line) + ", " +
               RangeText(roomOf(i).offset, roomOf(i).size) + ")";
    };

    for (const BlockEntry& block : table.blocks) {
        for (const PointerEntry& pointer : block.pointers) {
            for (const std::int64_t byte : PointerBytes(pointer)) {
                if (byte >= fileSize) {
                    problems.push_back({pointer.place, PointerPlace(table, block, pointer) +
                                                           " lies past the end of the file (" +
                                                           Bytes(fileSize) + ")"});
                    break;
                }
                if (const auto room = roomAt(byte, 1)) {
                    problems.push_back({pointer.place, PointerPlace(table, block, pointer) + " lies in " +
                                                           roomText(*room) +
                                                           ", which a build may write over"});
                    break;
                }
            }
        }
    }
    for (const FreeRange& range : table.free) {
        const std::string start =
            PlaceText(table.projectName, range.place) + ": free " + RangeText(range.offset, range.size);
        if (range.offset + range.size > fileSize) {
            problems.push_back(
                {range.place, start + " reaches past the end of the file (" + Bytes(fileSize) + ")"});
        } else if (const auto room = roomAt(range.offset, range.size)) {
            problems.push_back({range.place, start + " overlaps " + roomText(*room)});
        }
    }
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return a.place.line != b.place.line ? a.place.line < b.place.line : a.place.column < b.place.column;
    });
    std::vector<std::string> messages;
    for (Problem& problem : problems)
        messages.push_back(std::move(problem.message));
    return messages;
}

void PlanMoves(const ProjectTable& table, FileBytes& file, const std::vector<MeasuredBlock>& measured,
               BuildPlan& plan, bool checkEveryPointer) {
    std::vector<Span> free;
    std::vector<Span> filled; // the rooms left, where the table gives a fill, and no block moved
    for (const FreeRange& range : table.free)
        Give(free, {range.offset, range.size});

    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        const BlockEntry& block = table.blocks[i];
        PlannedBlock& p = plan.blocks[i];
        std::vector<std::string> wrong;
        if (measured[i].problem.empty()) {
            for (const PointerEntry& pointer : block.pointers)
                if (std::string why = WrongToday(table, block, pointer, file); !why.empty())
                    wrong.push_back(std::move(why));
        }
        if (checkEveryPointer) p.pointerProblems = wrong;

        const bool overflows = p.state == BlockState::Edited && p.overshoot > 0 && !p.packed.empty();
        if (!overflows) continue;
        if (block.pointers.empty()) {
            p.problem += "; it has no pointers, so it cannot move to free space";
            continue;
        }
        if (!wrong.empty()) {
            p.pointerProblems = wrong;
            p.problem += "; it does not move while its pointers do not hold its address";
            continue;
        }
        if (free.empty()) {
            p.problem += "; the table has no free space left to move it to";
            continue;
        }

        const auto count = static_cast<std::int64_t>(p.packed.size());
        if (count > kReadWindow) {
            p.problem += "; it cannot move either: a block lies within the " + std::to_string(kReadWindow) +
                         " bytes from its offset, as the window reads it";
            continue;
        }
        std::int64_t bank = 0;
        for (const PointerEntry& pointer : block.pointers)
            bank = std::max(bank, BankSize(pointer.map));
        std::vector<Span> candidates = free;
        std::stable_sort(candidates.begin(), candidates.end(), [](const Span& a, const Span& b) {
            return a.size != b.size ? a.size < b.size : a.offset < b.offset;
        });
        std::optional<std::int64_t> to;
        std::vector<std::string> cannotHold; // of the first range it fits
        bool fitsSomewhere = false;
        for (const Span& range : candidates) {
            const std::optional<std::int64_t> at = PlaceIn(range, count, bank);
            if (!at) continue;
            std::vector<std::string> faults;
            for (const PointerEntry& pointer : block.pointers) {
                const std::optional<std::int64_t> address = AddressOf(pointer, *at);
                if (!address || !HoldsAddress(pointer, *address)) {
                    faults.push_back(
                        PointerPlace(table, block, pointer) + " cannot hold " +
                        (address ? "the address " + HexText(*address) : std::string("an address")) + " of " +
                        HexText(*at) + ", where the block would move");
                }
            }
            if (faults.empty()) {
                to = at;
                break;
            }
            if (!fitsSomewhere) cannotHold = std::move(faults);
            fitsSomewhere = true;
        }
        if (!to) {
            if (fitsSomewhere) {
                p.pointerProblems = std::move(cannotHold);
                p.problem += "; its pointers cannot hold the address of any free space it fits";
            } else {
                const auto largest = std::max_element(
                    free.begin(), free.end(), [](const Span& a, const Span& b) { return a.size < b.size; });
                p.problem += "; no free space holds " + Bytes(count) + (bank > 0 ? " inside one bank" : "") +
                             " (the largest free range has " + Bytes(largest->size) + ")";
            }
            continue;
        }

        p.movedTo = *to;
        p.problem.clear();
        Take(free, *to, count);
        Take(filled, *to, count);
        Give(free, {block.offset, measured[i].room});
        if (table.fill) Give(filled, {block.offset, measured[i].room});
        for (const PointerEntry& pointer : block.pointers) {
            const auto writes = PointerWrites(pointer, *AddressOf(pointer, *to));
            plan.pointerWrites.insert(plan.pointerWrites.end(), writes.begin(), writes.end());
        }
    }

    plan.moved = static_cast<std::size_t>(std::count_if(plan.blocks.begin(), plan.blocks.end(),
                                                        [](const PlannedBlock& b) { return b.movedTo; }));
    plan.problems = static_cast<std::size_t>(
        std::count_if(plan.blocks.begin(), plan.blocks.end(), [](const PlannedBlock& b) {
            return !b.problem.empty() || !b.pointerProblems.empty();
        }));
    for (const Span& room : filled)
        plan.fills.push_back({room.offset, ByteArray(static_cast<std::size_t>(room.size), *table.fill)});
    if (plan.moved == 0) return;

    // The bytes that change, counted over what the build writes (which does
    // not overlap).
    plan.changedBytes = 0;
    const auto count = [&](std::int64_t at, std::span<const std::uint8_t> bytes) {
        ByteArray old(bytes.size());
        file.Read(at, old);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            plan.changedBytes += old[k] != bytes[k] ? 1 : 0;
    };
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        const PlannedBlock& p = plan.blocks[i];
        if (p.state == BlockState::Edited && p.problem.empty() && !p.packed.empty())
            count(p.movedTo.value_or(table.blocks[i].offset), p.packed);
    }
    for (const RoomFill& fill : plan.fills)
        count(fill.offset, fill.bytes);
    for (const auto& [at, value] : plan.pointerWrites)
        count(at, std::span(&value, 1));
}

} // namespace velmor::project
