#include "cli/ProjectCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ProjectArguments.h"
#include "cli/StdStreams.h"
#include "frame/ErrorText.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/BpsPatch.h"
#include "project/BuildPlan.h"
#include "project/IpsPatch.h"
#include "project/ProjectFile.h"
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

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Blocks(std::size_t count) { return std::to_string(count) + (count == 1 ? " block" : " blocks"); }

std::string Hex(std::int64_t value) {
    std::string text = "$"; // appended: see Quoted in project/ProjectFile.cpp
    text += IntToHex(value, 6);
    return text;
}

// A project file read and loaded, with the paths its names stand for.
struct Project {
    ProjectTable table;
    fs::path folder;      // the project file's folder
    std::string filePath; // the file that holds the blocks

    fs::path BlockFolder() const { return folder / frame::PathFromUtf8(table.folder); }
    std::string BlockPath(const BlockEntry& block) const {
        return frame::Utf8FromPath(BlockFolder() / frame::PathFromUtf8(project::BlockFileName(block)));
    }
};

Project LoadProjectFile(const std::string& path) {
    const ByteArray text = ReadWholeFile(path);
    Project project;
    project.table =
        project::LoadProject(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
    project.folder = frame::PathFromUtf8(path).parent_path();
    if (project.folder.empty()) project.folder = ".";
    project.filePath = frame::Utf8FromPath(project.folder / frame::PathFromUtf8(project.table.file));
    return project;
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    frame::TFileStream out(path, frame::FileMode::Create);
    out.WriteBuffer(bytes.data(), bytes.size());
    out.Commit();
}

// Each block's file, absent when it does not exist; not read for a block
// that cannot be measured.
std::vector<std::optional<ByteArray>> ReadBlockFiles(const Project& project,
                                                     const std::vector<MeasuredBlock>& measured) {
    std::vector<std::optional<ByteArray>> files(project.table.blocks.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!measured[i].problem.empty()) continue;
        const std::string path = project.BlockPath(project.table.blocks[i]);
        if (frame::FileExists(path)) files[i] = ReadWholeFile(path);
    }
    return files;
}

// Refuses an output that is the project's file itself.
void RefuseProjectFile(const Project& project, const std::string& path, const char* option) {
    std::error_code error;
    if (fs::equivalent(frame::PathFromUtf8(path), frame::PathFromUtf8(project.filePath), error)) {
        throw project::EProjectError(std::string(option) + " " + path + " is the project's file " +
                                     project.table.file + ": use --in-place to replace it");
    }
}

// The lines of a command's report, one a block: name, kind, packed range and
// size, room, and what became of it, in columns.
class BlockLines {
public:
    explicit BlockLines(const ProjectTable& table) {
        for (const BlockEntry& block : table.blocks)
            width_ = std::max(width_, block.name.size());
    }

    std::string Line(const BlockEntry& block, const MeasuredBlock& measured, const std::string& state) const {
        std::string line = block.name + std::string(width_ - block.name.size(), ' ') + "  ";
        line += block.kind == project::BlockKind::Map ? "map " : "data";
        const bool read = measured.packedSize > 0;
        std::string range = Hex(block.offset);
        if (read) range += " - " + Hex(std::int64_t{block.offset} + measured.packedSize - 1);
        line += "  " + Pad(range, 17, false);
        line += "  " + Pad(read ? std::to_string(measured.packedSize) : "?", 5, true) + " bytes";
        line += "  room " + Pad(measured.room > 0 ? std::to_string(measured.room) : "?", 5, true);
        return line + "  " + state + "\n";
    }

private:
    static std::string Pad(const std::string& text, std::size_t width, bool right) {
        if (text.size() >= width) return text;
        const std::string fill(width - text.size(), ' ');
        return right ? fill + text : text + fill;
    }

    std::size_t width_ = 0;
};

// The fields that every command's JSON gives for a block.
Json BlockJson(const BlockEntry& block, const MeasuredBlock& measured) {
    Json json;
    json["name"] = block.name;
    json["kind"] = project::KindName(block.kind);
    json["offset"] = block.offset;
    json["size"] = block.size;
    json["packed_size"] = measured.packedSize > 0 ? Json(measured.packedSize) : Json(nullptr);
    json["room"] = measured.room > 0 ? Json(measured.room) : Json(nullptr);
    return json;
}

void PrintJson(const Json& document) {
    WriteText(stdout, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

void PrintProblem(const std::string& problem) {
    PutText(stderr, "velmor-rle: " + frame::ShownErrorMessage(problem) + "\n");
}

// ---- extract -------------------------------------------------------------

enum class ExtractState { Written, Unchanged, Kept, Replaced, Unreadable };

const char* ExtractStateName(ExtractState state) {
    switch (state) {
    case ExtractState::Written:
        return "written";
    case ExtractState::Unchanged:
        return "unchanged";
    case ExtractState::Kept:
        return "kept";
    case ExtractState::Replaced:
        return "replaced";
    case ExtractState::Unreadable:
        break;
    }
    return "unreadable";
}

// Writes the block files of an extract: all of them, or, when one write
// fails, none: the files written before are removed again, or get their old
// bytes back.
class BlockFileWrites {
public:
    explicit BlockFileWrites(fs::path folder) : folder_(std::move(folder)) {}
    BlockFileWrites(const BlockFileWrites&) = delete;
    BlockFileWrites& operator=(const BlockFileWrites&) = delete;

    ~BlockFileWrites() {
        if (done_) return;
        for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
            try {
                if (it->old) {
                    WriteWholeFile(it->path, *it->old);
                } else {
                    fs::remove(frame::PathFromUtf8(it->path));
                }
            } catch (const std::exception& e) {
                PrintProblem("could not take back " + it->path + ": " + frame::FailureMessage(e));
            }
        }
        std::error_code ignored;
        if (madeFolder_) fs::remove(folder_, ignored); // only when it is empty again
    }

    void Write(const std::string& path, const ByteArray& bytes, std::optional<ByteArray> old) {
        if (!folderReady_) {
            std::error_code error;
            madeFolder_ = fs::create_directories(folder_, error);
            if (error) {
                throw EFCreateError("Cannot create folder \"" +
                                    frame::FullPath(frame::Utf8FromPath(folder_)) + "\". " + error.message());
            }
            folderReady_ = true;
        }
        WriteWholeFile(path, bytes);
        written_.push_back({path, std::move(old)});
    }

    void Done() { done_ = true; }

private:
    struct Written {
        std::string path;
        std::optional<ByteArray> old; // the bytes it had; absent when it was new
    };
    fs::path folder_;
    bool folderReady_ = false;
    bool madeFolder_ = false;
    bool done_ = false;
    std::vector<Written> written_;
};

// ---- check and build -------------------------------------------------------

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

// What became of a block in a check or a build, for its line.
std::string PlannedText(const PlannedBlock& block, bool best) {
    switch (block.state) {
    case BlockState::Untouched:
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
    if (block.packed.empty()) return "edited, refused";
    std::string text = "edited: " + Bytes(block.newPackedSize);
    if (block.packing == Packing::Window) {
        text += ", the window's packing";
    } else {
        text += best ? ", shortest packing" : ", shortest packing (the window's does not fit)";
    }
    if (block.overshoot > 0) text += ", " + Bytes(block.overshoot) + " over its room";
    return text;
}

Json PlannedJson(const BlockEntry& entry, const MeasuredBlock& measured, const PlannedBlock& block) {
    Json json = BlockJson(entry, measured);
    json["state"] = StateName(block.state);
    if (block.state == BlockState::Untouched || !block.packed.empty()) {
        json["packing"] = PackingName(block.packing);
        json["new_packed_size"] = block.newPackedSize;
        json["overshoot"] = block.overshoot;
    }
    if (block.windowRepacks) json["window_repacks"] = *block.windowRepacks;
    if (!block.problem.empty()) json["problem"] = block.problem;
    return json;
}

// "2 blocks edited, 3 untouched".
std::string Tally(const BuildPlan& plan) {
    std::size_t edited = 0;
    std::size_t untouched = 0;
    for (const PlannedBlock& block : plan.blocks) {
        edited += block.state == BlockState::Edited ? 1 : 0;
        untouched += block.state == BlockState::Untouched ? 1 : 0;
    }
    return Blocks(edited) + " edited, " + std::to_string(untouched) + " untouched";
}

Json SummaryJson(const BuildPlan& plan) {
    Json json;
    json["blocks"] = plan.blocks.size();
    json["edited"] = std::count_if(plan.blocks.begin(), plan.blocks.end(),
                                   [](const PlannedBlock& b) { return b.state == BlockState::Edited; });
    json["untouched"] = std::count_if(plan.blocks.begin(), plan.blocks.end(),
                                      [](const PlannedBlock& b) { return b.state == BlockState::Untouched; });
    json["problems"] = plan.problems;
    json["changed_bytes"] = plan.changedBytes;
    return json;
}

// A check or a build: the project, its file's bytes, the measured blocks and
// the plan.
struct Planned {
    std::vector<MeasuredBlock> measured;
    BuildPlan plan;
};

Planned Plan(const Project& project, const ByteArray& file, const project::PlanOptions& options) {
    Planned planned;
    planned.measured = project::MeasureBlocks(project.table, file);
    const auto blockFiles = ReadBlockFiles(project, planned.measured);
    planned.plan = project::PlanBuild(project.table, file, planned.measured, blockFiles, options);
    return planned;
}

std::string PlanLines(const Project& project, const Planned& planned, bool best) {
    const BlockLines lines(project.table);
    std::string text;
    for (std::size_t i = 0; i < project.table.blocks.size(); ++i)
        text += lines.Line(project.table.blocks[i], planned.measured[i],
                           PlannedText(planned.plan.blocks[i], best));
    return text;
}

Json PlanJson(const char* command, const Project& project, const Planned& planned) {
    Json document;
    document["command"] = command;
    document["project"] = project.table.projectName;
    document["file"] = project.table.file;
    Json blocks = Json::array();
    for (std::size_t i = 0; i < project.table.blocks.size(); ++i)
        blocks.push_back(PlannedJson(project.table.blocks[i], planned.measured[i], planned.plan.blocks[i]));
    document["blocks"] = std::move(blocks);
    document["summary"] = SummaryJson(planned.plan);
    return document;
}

void PrintProblems(const BuildPlan& plan) {
    for (const PlannedBlock& block : plan.blocks)
        if (!block.problem.empty()) PrintProblem(block.problem);
}

} // namespace

void RunExtract(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ProjectTable& table = project.table;
    const ByteArray file = ReadWholeFile(project.filePath);
    std::vector<MeasuredBlock> measured = project::MeasureBlocks(table, file);

    std::vector<ExtractState> states(table.blocks.size(), ExtractState::Written);
    std::vector<std::optional<ByteArray>> old(table.blocks.size());
    std::size_t problems = 0;
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        if (!measured[i].problem.empty()) {
            states[i] = ExtractState::Unreadable;
            ++problems;
            continue;
        }
        const std::string path = project.BlockPath(table.blocks[i]);
        if (!frame::FileExists(path)) continue;
        ByteArray existing = ReadWholeFile(path);
        if (existing == measured[i].bytes) {
            states[i] = ExtractState::Unchanged;
        } else if (options.force) {
            states[i] = ExtractState::Replaced;
            old[i] = std::move(existing);
        } else {
            states[i] = ExtractState::Kept;
        }
    }

    if (problems == 0) {
        BlockFileWrites writes(project.BlockFolder());
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            if (states[i] == ExtractState::Written || states[i] == ExtractState::Replaced) {
                writes.Write(project.BlockPath(table.blocks[i]), measured[i].bytes, std::move(old[i]));
            }
        }
        writes.Done();
    }

    std::size_t counts[5] = {};
    for (const ExtractState state : states)
        ++counts[static_cast<int>(state)];
    const std::string folder = table.folder;
    if (options.format == ReportFormat::Json) {
        Json document;
        document["command"] = "extract";
        document["project"] = table.projectName;
        document["file"] = table.file;
        document["folder"] = folder;
        Json blocks = Json::array();
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            Json block = BlockJson(table.blocks[i], measured[i]);
            block["state"] = ExtractStateName(states[i]);
            block["block_file"] = project::BlockFilePath(table, table.blocks[i]);
            if (!measured[i].problem.empty()) block["problem"] = measured[i].problem;
            blocks.push_back(std::move(block));
        }
        document["blocks"] = std::move(blocks);
        Json summary;
        summary["blocks"] = table.blocks.size();
        for (const ExtractState state : {ExtractState::Written, ExtractState::Unchanged, ExtractState::Kept,
                                         ExtractState::Replaced, ExtractState::Unreadable}) {
            summary[ExtractStateName(state)] = counts[static_cast<int>(state)];
        }
        document["summary"] = std::move(summary);
        PrintJson(document);
    } else {
        const BlockLines lines(table);
        std::string text;
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            std::string state = problems > 0 && states[i] != ExtractState::Unreadable
                                    ? "not written"
                                    : ExtractStateName(states[i]);
            if (states[i] == ExtractState::Unreadable) state = "cannot be read";
            if (states[i] == ExtractState::Kept) {
                state += ": " + project::BlockFilePath(table, table.blocks[i]) + " differs from " +
                         table.file + " (edited?); --force replaces it";
            }
            text += lines.Line(table.blocks[i], measured[i], state);
        }
        if (problems == 0) {
            text += "Extracted " + Blocks(table.blocks.size()) + " into " + folder + ": " +
                    std::to_string(counts[0] + counts[3]) + " written, " + std::to_string(counts[1]) +
                    " unchanged, " + std::to_string(counts[2]) + " kept\n";
        }
        WriteText(stdout, text);
    }

    if (problems > 0) {
        for (const MeasuredBlock& m : measured)
            if (!m.problem.empty()) PrintProblem(m.problem);
        throw project::EProjectError(Blocks(problems) + " of " + table.projectName +
                                     " cannot be read; no block file written");
    }
}

bool RunCheck(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ByteArray file = ReadWholeFile(project.filePath);
    const Planned planned = Plan(project, file, {.best = false, .compareRepacking = true});
    const BuildPlan& plan = planned.plan;

    if (options.format == ReportFormat::Json) {
        PrintJson(PlanJson("check", project, planned));
    } else {
        std::string text = PlanLines(project, planned, false);
        text += Blocks(plan.blocks.size()) + " checked: " + Tally(plan) + "; ";
        text +=
            plan.problems == 0 ? "every block fits its room\n" : Blocks(plan.problems) + " with a problem\n";
        WriteText(stdout, text);
    }
    PrintProblems(plan);
    return plan.problems == 0;
}

void RunBuild(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ProjectTable& table = project.table;
    if (options.output) RefuseProjectFile(project, *options.output, "--output");
    if (options.patch) RefuseProjectFile(project, *options.patch, "--patch");

    // In place, the file is read through the stream that replaces it, so
    // that no other program changes it in between.
    std::optional<frame::TFileStream> inPlace;
    ByteArray file;
    if (options.inPlace && !options.dryRun) {
        inPlace.emplace(project.filePath, frame::FileMode::Rewrite);
        file.resize(static_cast<std::size_t>(inPlace->Size()));
        inPlace->ReadBuffer(file.data(), file.size());
    } else {
        file = ReadWholeFile(project.filePath);
    }

    Planned planned = Plan(project, file, {.best = options.best, .compareRepacking = false});
    const BuildPlan& plan = planned.plan;
    const bool json = options.format == ReportFormat::Json;
    Json document;
    if (json) {
        document = PlanJson("build", project, planned);
    } else {
        WriteText(stdout, PlanLines(project, planned, options.best));
    }

    std::string written;
    if (options.output) written = *options.output;
    if (options.patch) written = *options.patch;
    if (json) {
        document["summary"]["written"] = options.dryRun || plan.problems > 0 ? Json(nullptr)
                                         : options.inPlace                   ? Json(table.file)
                                                                             : Json(written);
        document["summary"]["dry_run"] = options.dryRun;
    }
    if (plan.problems > 0) {
        if (json) PrintJson(document);
        PrintProblems(plan);
        throw project::EProjectError(Blocks(plan.problems) + " of " + table.projectName +
                                     " cannot be built; " +
                                     (options.dryRun ? "dry run, nothing written" : "nothing written"));
    }

    std::string summary;
    const std::string changed = Bytes(plan.changedBytes) + " changed";
    if (options.dryRun) {
        summary = options.inPlace
                      ? "Would change " + Bytes(plan.changedBytes) + " of " + table.file + ": " + Tally(plan)
                      : "Would write " + written + ": " + Tally(plan) + "; " + changed;
        summary += "; dry run, nothing written\n";
    } else {
        planned.measured.clear(); // only the plan and the file from here on
        if (options.patch) {
            ByteArray target = file;
            project::ApplyPlan(table, plan, target);
            const ByteArray patch = PatchKind(*options.patch) == ".ips"
                                        ? project::WriteIpsPatch(file, target)
                                        : project::WriteBpsPatch(file, target);
            WriteWholeFile(*options.patch, patch);
            summary = "Wrote " + written + " (" + Bytes(static_cast<std::int64_t>(patch.size())) +
                      "), from " + table.file + " to the build: " + Tally(plan) + "; " + changed + "\n";
        } else if (options.output) {
            project::ApplyPlan(table, plan, file);
            WriteWholeFile(*options.output, file);
            summary = "Wrote " + written + ": " + Tally(plan) + "; " + changed + " from " + table.file + "\n";
        } else {
            for (std::size_t i = 0; i < table.blocks.size(); ++i) {
                const PlannedBlock& block = plan.blocks[i];
                if (block.state != BlockState::Edited) continue;
                inPlace->SetPosition(table.blocks[i].offset);
                inPlace->WriteBuffer(block.packed.data(), block.packed.size());
            }
            inPlace->Commit();
            summary = "Changed " + Bytes(plan.changedBytes) + " of " + table.file + ": " + Tally(plan) + "\n";
        }
    }
    if (json) {
        PrintJson(document);
    } else {
        WriteText(stdout, summary);
    }
}

} // namespace velmor::cli
