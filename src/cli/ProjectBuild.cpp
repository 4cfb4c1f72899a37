// check PROJECT and build PROJECT: the build plan reported, and written as a
// new file, in place or as a patch, whole or nothing.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/FailureText.h"
#include "cli/ProjectArguments.h"
#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/ProjectReport.h"
#include "cli/StdStreams.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/BpsPatch.h"
#include "project/BuildPlan.h"
#include "project/IpsPatch.h"
#include "project/MovePlan.h"
#include "project/PatchError.h"

namespace velmor::cli {

using project::BlockState;
using project::BuildPlan;
using project::PlannedBlock;
using project::ProjectTable;

namespace {

// A write that failed and left every file as it was, said so.
[[noreturn]] void NothingChanged(const std::exception& e) {
    std::string failure = FailureText(e);
    if (!failure.empty() && failure.back() == '.') failure.pop_back();
    throw project::EProjectError(failure + "; nothing was changed");
}

// The edited blocks whose writes reach past the 16 MiB that an IPS patch's
// offsets can name, as "; game.toml:9:1: block "far" reaches past 16 MiB,
// ...": the block itself, and for a block that moves, its room left behind
// when it is filled, and its pointers.
std::string BlocksPastIps(const Project& project, const BuildPlan& plan,
                          const std::vector<project::MeasuredBlock>& measured) {
    constexpr std::int64_t kIpsReach = 0xFFFFFF;
    constexpr const char* kCannot = ", which an IPS patch cannot (a .bps patch can)";
    std::string text;
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        const project::BlockEntry& block = project.table.blocks[i];
        const PlannedBlock& planned = plan.blocks[i];
        if (planned.state != BlockState::Edited) continue;
        const std::string place = project::BlockPlace(project.table, block);
        const std::int64_t end = planned.movedTo.value_or(block.offset) + planned.newPackedSize;
        if (end > kIpsReach) text += "; " + place + " reaches past 16 MiB" + kCannot;
        if (!planned.movedTo) continue;
        if (project.table.fill && block.offset + measured[i].room - 1 > kIpsReach) {
            text += "; " + place + " moves from " + project::HexText(block.offset) +
                    ", past 16 MiB, where its room is filled" + kCannot;
        }
        for (const project::PointerEntry& pointer : block.pointers) {
            const std::vector<std::int64_t> bytes = project::PointerBytes(pointer);
            if (std::any_of(bytes.begin(), bytes.end(), [](std::int64_t at) { return at > kIpsReach; }))
                text +=
                    "; " + place + ": its " + project::PointerText(pointer) + " lies past 16 MiB" + kCannot;
        }
    }
    return text;
}

// The plan of a check (every pointer checked) or a build; a table whose
// pointers or free space lie where they may not is refused first.
Planned Plan(const Project& project, project::FileBytes& file, const project::PlanOptions& options,
             bool check) {
    Planned planned;
    planned.measured = project::MeasureBlocks(project.table, file);
    if (std::vector<std::string> problems =
            project::TableLayoutProblems(project.table, planned.measured, file.Length());
        !problems.empty()) {
        throw project::EProjectTableError(std::move(problems));
    }
    const auto blockFiles = ReadBlockFiles(project, planned.measured);
    planned.plan = project::PlanBuild(project.table, file, planned.measured, blockFiles, options);
    project::PlanMoves(project.table, file, planned.measured, planned.plan, check);
    return planned;
}

// A build in place cannot move a block: the table would have to change with
// the file, and two files cannot be replaced as one.
void RefuseMovesInPlace(const Project& project, BuildPlan& plan) {
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        PlannedBlock& block = plan.blocks[i];
        if (!block.movedTo) continue;
        block.problem =
            project::BlockPlace(project.table, project.table.blocks[i]) + ": it must move to free space (" +
            project::HexText(*block.movedTo) +
            "), which --in-place does not do: the table would have to change with the file; build "
            "with --output or --patch";
        block.movedTo.reset();
        ++plan.problems;
    }
}

bool Check(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    ProjectsFile file(project);
    const Planned planned = Plan(project, file, {.best = false, .compareRepacking = true}, true);
    const BuildPlan& plan = planned.plan;

    if (options.format == ReportFormat::Json) {
        PrintJson(PlanJson("check", project, planned));
    } else {
        std::string text = PlanLines(project, planned, false);
        text += BlocksText(plan.blocks.size()) + " checked: " + Tally(plan) + "; ";
        text += plan.problems == 0 ? (plan.moved > 0 ? "every block fits its room or moves to free space\n"
                                                     : "every block fits its room\n")
                                   : BlocksText(plan.problems) + " with a problem\n";
        WriteText(stdout, text);
    }
    PrintProblems(plan);
    return plan.problems == 0;
}

void Build(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ProjectTable& table = project.table;
    if (options.output) RefuseProjectsFiles(project, *options.output, "--output");
    if (options.patch) RefuseProjectsFiles(project, *options.patch, "--patch");

    // In place, the file is read through the stream that replaces it, so
    // that no other program changes it in between.
    std::optional<frame::TFileStream> inPlace;
    std::optional<ProjectsFile> file;
    if (options.inPlace && !options.dryRun) {
        try {
            OpenProjectsFile(project, [&] { inPlace.emplace(project.filePath, frame::FileMode::Rewrite); });
        } catch (const project::EProjectError&) {
            throw;
        } catch (const std::exception& e) {
            NothingChanged(e);
        }
        file.emplace(*inPlace);
    } else {
        file.emplace(project);
    }

    Planned planned = Plan(project, *file, {.best = options.best, .compareRepacking = false}, false);
    if (options.inPlace) RefuseMovesInPlace(project, planned.plan);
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
        throw project::EProjectError(BlocksText(plan.problems) + " of " + table.projectName +
                                     " cannot be built; " +
                                     (options.dryRun ? "dry run, nothing written" : "nothing written"));
    }

    // The patch is made in a dry run too: what its format cannot hold fails
    // the build.
    std::optional<ByteArray> patch;
    if (options.patch) {
        // From the edits: the file is read where they lie, and once in
        // pieces for a BPS patch's CRC-32s.
        const std::vector<project::FileEdit> edits = project::PlannedEdits(table, plan);
        try {
            patch = PatchKind(*options.patch) == ".ips" ? project::WriteIpsPatch(*file, edits)
                                                        : project::WriteBpsPatch(*file, edits);
        } catch (const project::EPatchError& e) {
            // "... instead." goes on with the blocks: its full stop moves to the end.
            std::string message = e.Message();
            if (!message.empty() && message.back() == '.') message.pop_back();
            throw project::EProjectError(
                message + BlocksPastIps(project, plan, planned.measured) +
                (options.dryRun ? "; dry run, nothing written" : "; nothing written"));
        }
    }

    std::string summary;
    const std::string changed = BytesText(plan.changedBytes) + " changed";
    const std::string nothing = plan.changedBytes == 0 && options.patch ? ": the patch changes nothing" : "";
    if (options.dryRun) {
        summary = options.inPlace ? "Would change " + BytesText(plan.changedBytes) + " of " + table.file +
                                        ": " + Tally(plan)
                                  : "Would write " + written + ": " + Tally(plan) + "; " + changed + nothing;
        summary += "; dry run, nothing written\n";
    } else {
        planned.measured.clear(); // only the plan and the file from here on
        try {
            if (options.patch) {
                WriteWholeFile(*options.patch, *patch);
                summary = "Wrote " + written + " (" + BytesText(static_cast<std::int64_t>(patch->size())) +
                          "), from " + table.file + " to the build: " + Tally(plan) + "; " + changed +
                          nothing + "\n";
            } else if (options.output) {
                WriteRebuiltFile(*options.output, *file, project::PlannedEdits(table, plan));
                summary =
                    "Wrote " + written + ": " + Tally(plan) + "; " + changed + " from " + table.file + "\n";
            } else {
                // Over the copy of the file that the stream made (inside the
                // file system): only the edits are written.
                for (const project::FileEdit& edit : project::PlannedEdits(table, plan)) {
                    inPlace->SetPosition(edit.offset);
                    inPlace->WriteBuffer(edit.bytes.data(), edit.bytes.size());
                }
                inPlace->Commit();
                summary = "Changed " + BytesText(plan.changedBytes) + " of " + table.file + ": " +
                          Tally(plan) + "\n";
                // A new copy took the file's name; its hard links keep the old one.
                if (const std::uint32_t otherNames = inPlace->OtherNames(); otherNames > 0) {
                    const std::string warning = frame::OtherNamesText(project.filePath, otherNames);
                    summary += "Warning: " + warning + "\n";
                    if (json) document["summary"]["warning"] = warning;
                }
                if (json) document["summary"]["other_names"] = inPlace->OtherNames();
            }
        } catch (const std::exception& e) {
            NothingChanged(e);
        }
    }
    if (json) {
        PrintJson(document);
    } else {
        WriteText(stdout, summary);
    }
}

} // namespace

bool RunCheck(const Options& options) {
    bool ok = false;
    RunReported("check", options, [&] { ok = Check(options); });
    return ok;
}

void RunBuild(const Options& options) {
    RunReported("build", options, [&] { Build(options); });
}

} // namespace velmor::cli
