// The files of a project for the project commands: the project file read and
// loaded, the paths its names stand for, the block files read, and a file
// written whole or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/BuildPlan.h"
#include "project/ProjectFile.h"
#include "velmor/ByteArray.h"

namespace velmor::cli {

// A project file read and loaded, with the paths its names stand for.
struct Project {
    project::ProjectTable table;
    std::filesystem::path folder; // the project file's folder
    std::string filePath;         // the file that holds the blocks

    std::filesystem::path BlockFolder() const;
    std::string BlockPath(const project::BlockEntry& block) const;
};

Project LoadProjectFile(const std::string& path);

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Each block's file, absent when it does not exist; not read for a block
// that cannot be measured.
std::vector<std::optional<ByteArray>> ReadBlockFiles(const Project& project,
                                                     const std::vector<project::MeasuredBlock>& measured);

} // namespace velmor::cli
