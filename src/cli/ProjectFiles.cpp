#include "cli/ProjectFiles.h"

#include <string_view>

#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"

namespace velmor::cli {

namespace fs = std::filesystem;

fs::path Project::BlockFolder() const { return folder / frame::PathFromUtf8(table.folder); }

std::string Project::BlockPath(const project::BlockEntry& block) const {
    return frame::Utf8FromPath(BlockFolder() / frame::PathFromUtf8(project::BlockFileName(block)));
}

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

std::vector<std::optional<ByteArray>> ReadBlockFiles(const Project& project,
                                                     const std::vector<project::MeasuredBlock>& measured) {
    std::vector<std::optional<ByteArray>> files(project.table.blocks.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!measured[i].problem.empty()) continue;
        const std::string path = project.BlockPath(project.table.blocks[i]);
        if (frame::FileExists(path)) files[i] = ReadWholeFile(path);
    }
    return files;
}

} // namespace velmor::cli
