/*
 * Turns the measured blocks and the plan of a project command into text lines and JSON documents,
 * and reports its failures. The text path goes from PlanLines through BlockLines, which sizes its
 * columns from the whole table before it formats a line; the JSON path goes from PlanJson through
 * the block and summary helpers to PrintJson. RunReported wraps a command's body and shares one
 * flag with PrintJson, so that a failure adds no second document to standard output. Measured and
 * planned blocks are matched to the table by index.
 */
#include "cli/ProjectReport.h"

#include <algorithm>
#include <cstdio>

#include "block/ErrorText.h"
#include "cli/FailureText.h"
#include "cli/StdStreams.h"
#include "project/TextWidth.h"
#include "velmor/ErrorTable.h"
#include "velmor/NumberText.h"

namespace velmor::cli {

using project::BlockEntry;
using project::BlockState;
using project::BuildPlan;
using project::MeasuredBlock;
using project::Packing;
using project::PlannedBlock;
using project::ProjectTable;

namespace {

// One flag for the whole process, set by PrintJson and not cleared here.
bool documentPrinted = false;

// digits is a minimum: $40000 with six digits reads $040000, and a longer number is not cut.
std::string Hex(std::int64_t value, std::size_t digits) {
    std::string text = "$"; // appended: see Quoted in project/ProjectFile.cpp
    text += IntToHex(value, static_cast<int>(digits));
    return text;
}

// Counts bytes, which suits the ASCII numbers and ranges passed here; block names go through
// PadToWidth instead. Text that is already too wide comes back whole and pushes its line out of
// step.
std::string Pad(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

const char* StateName(BlockState state) {
    switch (state) {
    case BlockState::Untouched:
        return "untouched";
    case BlockState::Edited:
        return "edited";
    case BlockState::Missing:
        return "missing";
    case BlockState::Unreadable:
        break;
    }
    // Reached by Unreadable, and by a value outside the enumeration, so the function returns a
    // string in every case.
    return "unreadable";
}

const char* PackingName(Packing packing) {
    switch (packing) {
    case Packing::Original:
        return "original";
    case Packing::Window:
        return "window";
    case Packing::Shortest:
        break;
    }
    return "shortest";
}

// "moved: $040000 -> $1F0000, 3 pointers".
std::string MovedText(const BlockEntry& entry, const PlannedBlock& block) {
    // The caller must have checked movedTo, which is dereferenced below without a test.
    const std::size_t pointers = entry.pointers.size();
    return "moved: " + project::HexText(entry.offset) + " -> " + project::HexText(*block.movedTo) + ", " +
           std::to_string(pointers) + (pointers == 1 ? " pointer" : " pointers");
}

// What became of a block in a check or a build, for its line.
std::string PlannedText(const BlockEntry& entry, const PlannedBlock& block, bool best) {
    switch (block.state) {
    case BlockState::Untouched:
        // windowRepacks is optional: empty means there is no answer to show, which is not the same
        // as false.
        if (!block.windowRepacks) return "untouched";
        return *block.windowRepacks ? "untouched, the window packs it the same"
                                    : "untouched, packed otherwise than the window packs it: its bytes stay";
    case BlockState::Missing:
        return "missing: no block file";
    case BlockState::Unreadable:
        return "cannot be read";
    case BlockState::Edited:
        break;
    }
    // An edited block without packed bytes has no size or packing worth showing, so this comes
    // before the text that uses them.
    if (block.packed.empty()) return "edited, refused";
    std::string text = "edited: " + BytesText(block.newPackedSize);
    if (block.packing == Packing::Window) {
        text += ", the window's packing";
    } else {
        // With best the shortest packing was asked for; without it, it is the fallback, and the
        // line says why.
        text += best ? ", shortest packing" : ", shortest packing (the window's does not fit)";
    }
    // Both additions may appear on one line, the overshoot first and the move after the semicolon.
    if (block.overshoot > 0) text += ", " + BytesText(block.overshoot) + " over its room";
    if (block.movedTo) text += "; " + MovedText(entry, block);
    return text;
}

// Json is an ordered type, so keys are printed in the order of assignment here, after those that
// BlockJson sets.
Json PlannedJson(const BlockEntry& entry, const MeasuredBlock& measured, const PlannedBlock& block) {
    Json json = BlockJson(entry, measured);
    json["state"] = StateName(block.state);
    // For missing, unreadable and refused blocks these keys are left out, so that no reader takes
    // their values for results.
    if (block.state == BlockState::Untouched || !block.packed.empty()) {
        json["packing"] = PackingName(block.packing);
        json["new_packed_size"] = block.newPackedSize;
        json["overshoot"] = block.overshoot;
    }
    // Left out when there is no answer, so a reader can tell "not known" from false.
    if (block.windowRepacks) json["window_repacks"] = *block.windowRepacks;
    if (block.movedTo) {
        json["moved"] = {{"from", entry.offset}, {"to", *block.movedTo}, {"pointers", entry.pointers.size()}};
    }
    if (!block.problem.empty()) json["problem"] = block.problem;
    if (!block.pointerProblems.empty()) json["pointer_problems"] = block.pointerProblems;
    return json;
}

Json SummaryJson(const BuildPlan& plan) {
    Json json;
    // Counts missing and unreadable blocks as well, so edited and untouched may add up to less.
    json["blocks"] = plan.blocks.size();
    json["edited"] = std::count_if(plan.blocks.begin(), plan.blocks.end(),
                                   [](const PlannedBlock& b) { return b.state == BlockState::Edited; });
    json["untouched"] = std::count_if(plan.blocks.begin(), plan.blocks.end(),
                                      [](const PlannedBlock& b) { return b.state == BlockState::Untouched; });
    json["moved"] = plan.moved;
    json["problems"] = plan.problems;
    json["changed_bytes"] = plan.changedBytes;
    return json;
}

} // namespace

std::string BytesText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string BlocksText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " block" : " blocks");
}

BlockLines::BlockLines(const ProjectTable& table) {
    for (const BlockEntry& block : table.blocks) {
        width_ = std::max(width_, project::TextWidth(block.name));
        // Measured at the offset plus the read window, so that the end of a range near a digit
        // boundary fits as well. The offset is widened to 64 bits first, which keeps the sum from
        // overflowing.
        digits_ = std::max(digits_, IntToHex(std::int64_t{block.offset} + project::kReadWindow, 1).size());
    }
}

std::string BlockLines::Line(const BlockEntry& block, const MeasuredBlock& measured,
                             const std::string& state) const {
    std::string line = project::PadToWidth(block.name, width_) + "  ";
    line += block.kind == project::BlockKind::Map ? "map " : "data";
    // A packed size of zero marks a block that was not measured: its line shows the start offset
    // alone and "?" for the size.
    const bool read = measured.packedSize > 0;
    std::string range = Hex(block.offset, digits_);
    // The end is the last byte, not the one after it: 225 bytes at $040000 give "$040000 -
    // $0400E0".
    if (read) range += " - " + Hex(std::int64_t{block.offset} + measured.packedSize - 1, digits_);
    // Two numbers, two "$" signs and the three characters of " - ": with six digits that is 17
    // columns. A range without an end is padded to the same width, so the next columns stay
    // aligned.
    line += "  " + Pad(range, 2 * digits_ + 5, false);
    line += "  " + Pad(read ? std::to_string(measured.packedSize) : "?", 5, true) + " bytes";
    line += "  room " + Pad(measured.room > 0 ? std::to_string(measured.room) : "?", 5, true);
    return line + "  " + state + "\n";
}

Json BlockJson(const BlockEntry& block, const MeasuredBlock& measured) {
    Json json;
    json["name"] = block.name;
    json["kind"] = project::KindName(block.kind);
    json["offset"] = block.offset;
    json["size"] = block.size;
    // Unknown sizes become null rather than 0, and the key stays, so every block has the same
    // basic fields.
    json["packed_size"] = measured.packedSize > 0 ? Json(measured.packedSize) : Json(nullptr);
    json["room"] = measured.room > 0 ? Json(measured.room) : Json(nullptr);
    return json;
}

void PrintJson(const Json& document) {
    // Bytes that are not valid UTF-8, as a file name or a message may hold, are replaced; the
    // default handler would throw and lose the document.
    WriteText(stdout, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    // Set after the write, so a write that throws does not count as a printed document.
    documentPrinted = true;
}

bool DocumentPrinted() { return documentPrinted; }

void RunReported(const char* command, const Options& options, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // Casting the pointer gives null for another exception type, which is then reported as a
        // single problem through FailureText.
        const auto* table = dynamic_cast<const project::EProjectTableError*>(&e);
        const std::vector<std::string> problems =
            table != nullptr ? table->Problems() : std::vector<std::string>{FailureText(e)};
        // Two documents in a row would not parse as one JSON text.
        if (options.format == ReportFormat::Json && !DocumentPrinted()) {
            Json document;
            document["command"] = command;
            document["project"] = options.project;
            document["problems"] = problems;
            document["code"] = ErrorEntryOf(block::FailureCode(e)).name;
            PrintJson(document);
        }
        // A single problem is left to the caller: the bare throw passes on the same exception with
        // its type intact. From two up, each is printed here and a new error carries only the
        // count.
        if (problems.size() < 2) throw;
        for (const std::string& problem : problems)
            PrintProblem(problem);
        throw project::EProjectError(std::to_string(problems.size()) + " problems in " + options.project +
                                     "; nothing done");
    }
}

void PrintProblem(const std::string& problem) {
    PutText(stderr, "velmor-rle: " + block::ShownErrorMessage(problem) + "\n");
}

std::string PlanLines(const Project& project, const Planned& planned, bool best) {
    const BlockLines lines(project.table);
    std::string text;
    // The measured and planned lists must be as long as the table and in its order, since one
    // index serves all three.
    for (std::size_t i = 0; i < project.table.blocks.size(); ++i)
        text += lines.Line(project.table.blocks[i], planned.measured[i],
                           PlannedText(project.table.blocks[i], planned.plan.blocks[i], best));
    return text;
}

std::string Tally(const BuildPlan& plan) {
    // Missing and unreadable blocks are in neither count. Two edited blocks, one of them moved,
    // and three untouched give "2 blocks edited (1 moved), 3 untouched".
    std::size_t edited = 0;
    std::size_t untouched = 0;
    for (const PlannedBlock& block : plan.blocks) {
        edited += block.state == BlockState::Edited ? 1 : 0;
        untouched += block.state == BlockState::Untouched ? 1 : 0;
    }
    return BlocksText(edited) + " edited" +
           (plan.moved > 0 ? " (" + std::to_string(plan.moved) + " moved)" : "") + ", " +
           std::to_string(untouched) + " untouched";
}

Json PlanJson(const char* command, const Project& project, const Planned& planned) {
    Json document;
    document["command"] = command;
    document["project"] = project.table.projectName;
    document["file"] = project.table.file;
    // Starts as an array so that a table without blocks prints [] and not null.
    Json blocks = Json::array();
    for (std::size_t i = 0; i < project.table.blocks.size(); ++i)
        blocks.push_back(PlannedJson(project.table.blocks[i], planned.measured[i], planned.plan.blocks[i]));
    document["blocks"] = std::move(blocks);
    document["summary"] = SummaryJson(planned.plan);
    return document;
}

// Keeps the table's order, and a block's own problem comes before those of its pointers.
void PrintProblems(const BuildPlan& plan) {
    for (const PlannedBlock& block : plan.blocks) {
        if (!block.problem.empty()) PrintProblem(block.problem);
        for (const std::string& problem : block.pointerProblems)
            PrintProblem(problem);
    }
}

} // namespace velmor::cli
