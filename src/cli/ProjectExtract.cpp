// extract PROJECT: every block unpacked into its block file, whole or nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "block/ErrorText.h"
#include "cli/Descriptors.h"
#include "cli/FailureText.h"
#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/ProjectPaths.h"
#include "cli/ProjectReport.h"
#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/ExtractPlan.h"
#include "velmor/ErrorTable.h"

namespace velmor::cli {

using project::ExtractState;
using project::MeasuredBlock;
using project::ProjectTable;

namespace {

namespace fs = std::filesystem;

// Block files written before their flush to the disk, which they share:
// each holds up to three descriptors until then (the new copy, the file it
// replaces and its folder). At most this many, and no more than the
// descriptors left allow, with some kept for the opens in between.
constexpr std::size_t kFlushedTogether = 256;
constexpr std::size_t kDescriptorsPerFile = 3;
constexpr std::size_t kDescriptorsKept = 16;

std::size_t FlushedTogether() {
    const std::size_t left = DescriptorsLeft();
    const std::size_t room = left > kDescriptorsKept ? (left - kDescriptorsKept) / kDescriptorsPerFile : 0;
    return std::clamp<std::size_t>(room, 1, kFlushedTogether);
}

// Writes the block files of an extract: all of them, or, when one write
// fails, none: the files written before are removed again, or get their old
// bytes back, and the folders it made are removed. The files are written
// many at a time, flushed to the disk together, then given their names. The
// block folder is held open from the first write on (see HeldBlockFolder),
// and no link at a block file's name is followed.
class BlockFileWrites {
public:
    BlockFileWrites(fs::path projectFolder, const std::string& folder)
        : projectFolder_(std::move(projectFolder)), folderNames_(FolderNames(folder)) {}
    BlockFileWrites(const BlockFileWrites&) = delete;
    BlockFileWrites& operator=(const BlockFileWrites&) = delete;

    ~BlockFileWrites() {
        pending_.clear(); // not named yet: they go
        if (done_) return;
        for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
            try {
                if (it->old) {
                    WriteBlockFile(*folder_, it->name, it->path, *it->old);
                } else {
                    fs::remove(frame::PathFromUtf8(folder_->PathOf(it->name)));
                }
            } catch (const std::exception& e) {
                PrintProblem("could not take back " + it->path + ": " + block::FailureMessage(e));
            }
        }
        folder_.reset(); // lets go of the folders it holds
        std::error_code ignored;
        for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
            fs::remove(*it, ignored); // only when it is empty again
    }

    // Writes the file name (shown as path) of the block folder.
    void Write(const std::string& path, const std::string& name, const ByteArray& bytes,
               std::optional<ByteArray> old) {
        if (!folder_) {
            folder_.emplace(projectFolder_, folderNames_, madeFolders_);
            flushedTogether_ = FlushedTogether();
        }
        auto stream = std::make_unique<frame::TFileStream>(folder_->PathOf(name), frame::FileMode::Create,
                                                           frame::TFileStream::NoLinkAtName{path});
        stream->WriteBuffer(bytes.data(), bytes.size());
        pending_.push_back({std::move(stream), {path, name, std::move(old)}});
        if (pending_.size() >= flushedTogether_) NamePending();
    }

    std::size_t WrittenCount() const { return written_.size() + pending_.size(); }

    void Done() {
        NamePending();
        done_ = true;
    }

private:
    // The files written so far flushed to the disk, then named, then the
    // names flushed.
    void NamePending() {
        if (pending_.empty()) return;
        Flush();
        for (Pending& file : pending_) {
            file.stream->CommitFlushed();
            written_.push_back(std::move(file.written));
        }
        Flush();
        pending_.clear();
    }

    // One flush of the file system, or one a file where the system has none.
    void Flush() {
        if (pending_.front().stream->FlushFileSystem()) return;
        for (std::size_t i = 1; i < pending_.size(); ++i)
            pending_[i].stream->FlushFileSystem();
    }

    struct Written {
        std::string path;
        std::string name;
        std::optional<ByteArray> old; // the bytes it had; absent when it was new
    };
    struct Pending {
        std::unique_ptr<frame::TFileStream> stream; // written, not named yet
        Written written;
    };
    fs::path projectFolder_;
    std::vector<std::string> folderNames_;
    bool done_ = false;
    std::size_t flushedTogether_ = kFlushedTogether;
    std::vector<fs::path> madeFolders_;
    std::optional<HeldBlockFolder> folder_;
    std::vector<Written> written_;
    std::vector<Pending> pending_;
};

// Which blocks' files a differing file may replace: every block with --force,
// or the blocks named after it.
std::vector<bool> Forced(const Options& options, const ProjectTable& table) {
    std::vector<bool> forced(table.blocks.size(), options.force && options.blocks.empty());
    for (const std::string& name : options.blocks) {
        const auto it = std::find_if(table.blocks.begin(), table.blocks.end(),
                                     [&](const project::BlockEntry& b) { return b.name == name; });
        if (it == table.blocks.end()) {
            throw project::EProjectError("--force " + name + ": " + table.projectName + " has no block \"" +
                                         name + "\"");
        }
        forced[static_cast<std::size_t>(it - table.blocks.begin())] = true;
    }
    return forced;
}

void Extract(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const ProjectTable& table = project.table;
    const std::vector<bool> forced = Forced(options, table);
    std::vector<MeasuredBlock> measured;
    {
        ProjectsFile file(project);
        measured = project::MeasureBlocks(table, file);
    }
    std::vector<std::optional<ByteArray>> blockFiles = ReadBlockFiles(project, measured);
    const project::ExtractPlan plan = project::PlanExtract(measured, blockFiles, forced);
    const std::vector<ExtractState>& states = plan.states;
    const std::size_t problems = plan.problems;

    // Why writing failed, with how many files were taken back; empty when
    // every file was written.
    std::string failure;
    std::string failureCode;
    if (problems == 0) {
        BlockFileWrites writes(project.folder, table.folder);
        try {
            for (std::size_t i = 0; i < table.blocks.size(); ++i) {
                if (project::WritesFile(states[i])) {
                    writes.Write(project.BlockPath(table.blocks[i]), project::BlockFileName(table.blocks[i]),
                                 measured[i].bytes, std::move(blockFiles[i]));
                }
            }
            writes.Done();
        } catch (const std::exception& e) {
            failure = FailureText(e);
            failureCode = ErrorEntryOf(block::FailureCode(e)).name;
            if (!failure.empty() && failure.back() == '.') failure.pop_back();
            failure += "; no block file changed";
            if (const std::size_t n = writes.WrittenCount(); n > 0) {
                failure += ": the " + std::to_string(n) + (n == 1 ? " block file" : " block files") +
                           " written before were taken back";
            }
        }
    }
    const bool wrote = problems == 0 && failure.empty();

    // What became of each block: a file not written when the extract failed.
    std::vector<std::string> stateNames(table.blocks.size());
    std::size_t counts[5] = {};
    std::size_t notWritten = 0;
    for (std::size_t i = 0; i < table.blocks.size(); ++i) {
        if (!wrote && project::WritesFile(states[i])) {
            stateNames[i] = "not_written";
            ++notWritten;
            continue;
        }
        stateNames[i] = project::ExtractStateName(states[i]);
        ++counts[static_cast<int>(states[i])];
    }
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
            block["state"] = stateNames[i];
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
        summary["not_written"] = notWritten;
        if (!failure.empty()) {
            summary["error"] = failure;
            summary["code"] = failureCode;
        }
        document["summary"] = std::move(summary);
        PrintJson(document);
    } else {
        const BlockLines lines(table);
        std::string text;
        for (std::size_t i = 0; i < table.blocks.size(); ++i) {
            std::string state = !wrote && states[i] != ExtractState::Unreadable
                                    ? "not written"
                                    : project::ExtractStateName(states[i]);
            if (states[i] == ExtractState::Unreadable) state = "cannot be read";
            if (states[i] == ExtractState::Kept) {
                state += ": " + project::BlockFilePath(table, table.blocks[i]) + " differs from " +
                         table.file + " (edited?); extract --force " + table.projectName + " " +
                         table.blocks[i].name + " replaces it";
            }
            text += lines.Line(table.blocks[i], measured[i], state);
        }
        if (wrote) {
            text += BlocksText(table.blocks.size()) + ": " + std::to_string(counts[0] + counts[3]) +
                    " written, " + std::to_string(counts[1]) + " unchanged, " + std::to_string(counts[2]) +
                    " kept, in " + folder + "\n";
        }
        WriteText(stdout, text);
    }

    if (!failure.empty()) throw project::EProjectError(failure);
    if (problems > 0) {
        for (const MeasuredBlock& m : measured)
            if (!m.problem.empty()) PrintProblem(m.problem);
        throw project::EProjectError(BlocksText(problems) + " of " + table.projectName +
                                     " cannot be read; no block file written");
    }
}

} // namespace

void RunExtract(const Options& options) {
    RunReported("extract", options, [&] { Extract(options); });
}

} // namespace velmor::cli
