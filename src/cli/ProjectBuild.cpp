// check PROJECT and build PROJECT: the build plan reported, and written as a
// new file, in place or as a patch, whole or nothing.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/ProjectArguments.h"
#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/ProjectReport.h"
#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/BpsPatch.h"
#include "project/BuildPlan.h"
#include "project/IpsPatch.h"

namespace velmor::cli {

using project::BlockState;
using project::BuildPlan;
using project::PlannedBlock;
using project::ProjectTable;

namespace {

namespace fs = std::filesystem;

// Refuses an output that is the project's file itself.
void RefuseProjectFile(const Project& project, const std::string& path, const char* option) {
    std::error_code error;
    if (fs::equivalent(frame::PathFromUtf8(path), frame::PathFromUtf8(project.filePath), error)) {
        throw project::EProjectError(std::string(option) + " " + path + " is the project's file " +
                                     project.table.file + ": use --in-place to replace it");
    }
}

Planned Plan(const Project& project, const ByteArray& file, const project::PlanOptions& options) {
    Planned planned;
    planned.measured = project::MeasureBlocks(project.table, file);
    const auto blockFiles = ReadBlockFiles(project, planned.measured);
    planned.plan = project::PlanBuild(project.table, file, planned.measured, blockFiles, options);
    return planned;
}

} // namespace

bool RunCheck(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ByteArray file = ReadWholeFile(project.filePath);
    const Planned planned = Plan(project, file, {.best = false, .compareRepacking = true});
    const BuildPlan& plan = planned.plan;

    if (options.format == ReportFormat::Json) {
        PrintJson(PlanJson("check", project, planned));
    } else {
        std::string text = PlanLines(project, planned, false);
        text += BlocksText(plan.blocks.size()) + " checked: " + Tally(plan) + "; ";
        text += plan.problems == 0 ? "every block fits its room\n"
                                   : BlocksText(plan.problems) + " with a problem\n";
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
        throw project::EProjectError(BlocksText(plan.problems) + " of " + table.projectName +
                                     " cannot be built; " +
                                     (options.dryRun ? "dry run, nothing written" : "nothing written"));
    }

    std::string summary;
    const std::string changed = BytesText(plan.changedBytes) + " changed";
    if (options.dryRun) {
        summary = options.inPlace ? "Would change " + BytesText(plan.changedBytes) + " of " + table.file +
                                        ": " + Tally(plan)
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
            summary = "Wrote " + written + " (" + BytesText(static_cast<std::int64_t>(patch.size())) +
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
            summary =
                "Changed " + BytesText(plan.changedBytes) + " of " + table.file + ": " + Tally(plan) + "\n";
        }
    }
    if (json) {
        PrintJson(document);
    } else {
        WriteText(stdout, summary);
    }
}

} // namespace velmor::cli
