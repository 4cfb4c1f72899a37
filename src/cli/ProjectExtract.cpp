// extract PROJECT: every block unpacked into its block file, whole or nothing.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/ProjectReport.h"
#include "cli/StdStreams.h"
#include "frame/ErrorText.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/ExtractPlan.h"

namespace velmor::cli {

using project::ExtractState;
using project::MeasuredBlock;
using project::ProjectTable;

namespace {

namespace fs = std::filesystem;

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

} // namespace

void RunExtract(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ProjectTable& table = project.table;
    const ByteArray file = ReadWholeFile(project.filePath);
    const std::vector<MeasuredBlock> measured = project::MeasureBlocks(table, file);
    std::vector<std::optional<ByteArray>> blockFiles = ReadBlockFiles(project, measured);
    const project::ExtractPlan plan = project::PlanExtract(measured, blockFiles, options.force);
    const std::vector<ExtractState>& states = plan.states;
    const std::size_t problems = plan.problems;

    if (problems == 0) {
        BlockFileWrites writes(project.BlockFolder());
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            if (project::WritesFile(states[i])) {
                writes.Write(project.BlockPath(table.blocks[i]), measured[i].bytes, std::move(blockFiles[i]));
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
            block["state"] = project::ExtractStateName(states[i]);
            block["block_file"] = project::BlockFilePath(table, table.blocks[i]);
            if (!measured[i].problem.empty()) block["problem"] = measured[i].problem;
            blocks.push_back(std::move(block));
        }
        document["blocks"] = std::move(blocks);
        Json summary;
        summary["blocks"] = table.blocks.size();
        for (const ExtractState state : {ExtractState::Written, ExtractState::Unchanged, ExtractState::Kept,
                                         ExtractState::Replaced, ExtractState::Unreadable}) {
            summary[project::ExtractStateName(state)] = counts[static_cast<int>(state)];
        }
        document["summary"] = std::move(summary);
        PrintJson(document);
    } else {
        const BlockLines lines(table);
        std::string text;
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            std::string state = problems > 0 && states[i] != ExtractState::Unreadable
                                    ? "not written"
                                    : project::ExtractStateName(states[i]);
            if (states[i] == ExtractState::Unreadable) state = "cannot be read";
            if (states[i] == ExtractState::Kept) {
                state += ": " + project::BlockFilePath(table, table.blocks[i]) + " differs from " +
                         table.file + " (edited?); --force replaces it";
            }
            text += lines.Line(table.blocks[i], measured[i], state);
        }
        if (problems == 0) {
            text += "Extracted " + BlocksText(table.blocks.size()) + " into " + folder + ": " +
                    std::to_string(counts[0] + counts[3]) + " written, " + std::to_string(counts[1]) +
                    " unchanged, " + std::to_string(counts[2]) + " kept\n";
        }
        WriteText(stdout, text);
    }

    if (problems > 0) {
        for (const MeasuredBlock& m : measured)
            if (!m.problem.empty()) PrintProblem(m.problem);
        throw project::EProjectError(BlocksText(problems) + " of " + table.projectName +
                                     " cannot be read; no block file written");
    }
}

} // namespace velmor::cli
