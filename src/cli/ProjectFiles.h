// The files of a project for the project commands: the project file read and
// loaded, the paths its names stand for, the block files read, and a file
// written whole or not at all. Block files and their folder are reached from
// the project's folder without following a link, and must be regular files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/ProjectPaths.h"
#include "frame/FileStream.h"
#include "project/BuildPlan.h"
#include "project/FileBytes.h"
#include "project/ProjectFile.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

// A project file read and loaded, with the paths its names stand for.
struct Project {
    project::ProjectTable table;
    std::string tablePath;        // the project file
    std::filesystem::path folder; // the project file's folder
    std::string filePath;         // the file that holds the blocks

    std::filesystem::path BlockFolder() const;
    std::string BlockPath(const project::BlockEntry& block) const;
};

Project LoadProjectFile(const std::string& path);

// Runs open (which opens the project's file); a failure to open it names
// the table's place of file.
void OpenProjectsFile(const Project& project, const std::function<void()>& open);

// The project's file as the project layer reads it, a window at a time: open
// for reading (others may read it, not write it), or read through the
// stream that replaces it.
class ProjectsFile final : public project::FileBytes {
public:
    explicit ProjectsFile(const Project& project);
    explicit ProjectsFile(frame::TFileStream& stream);
    std::int64_t Length() override { return length_; }
    void Read(std::int64_t offset, std::span<std::uint8_t> out) override;
    std::int64_t ZerosAt(std::int64_t offset) override { return stream_->HoleAt(offset); }
    frame::TFileStream& Stream() { return *stream_; }

private:
    std::optional<frame::TFileStream> own_;
    frame::TFileStream* stream_ = nullptr;
    std::int64_t length_ = 0;
};

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes the block file name of folder (shown as path) whole or not at all;
// a symbolic link at its name is refused, not followed.
void WriteBlockFile(const HeldBlockFolder& folder, const std::string& name, const std::string& path,
                    std::span<const std::uint8_t> bytes);

// The names of a block folder as the table writes it ("." and empty names
// left out).
std::vector<std::string> FolderNames(const std::string& folder);

// Writes path as file with edits (in offset order, inside it) put over it,
// whole or not at all: the rest is copied inside the file system (its blocks
// shared where the file system can), never read into memory whole.
void WriteRebuiltFile(const std::string& path, ProjectsFile& file,
                      const std::vector<project::FileEdit>& edits);

// Each block's file, absent when it does not exist; not read for a block
// that cannot be measured. A block whose path is a link, leads through one,
// or is no regular file gets that as its problem.
std::vector<std::optional<ByteArray>> ReadBlockFiles(const Project& project,
                                                     std::vector<project::MeasuredBlock>& measured);

// Refuses an output (of option) that is the project's file, the project file
// or a block file, whatever name it is given.
void RefuseProjectsFiles(const Project& project, const std::string& path, const char* option);

} // namespace velmor::cli
