// render PROJECT BLOCK --png FILE: a block drawn as its view says.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "cli/PngFile.h"
#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "project/BlockPicture.h"

namespace velmor::cli {

namespace fs = std::filesystem;

namespace {

// A file a view names, read a stretch at a time.
class ViewFile final : public project::FileBytes {
public:
    explicit ViewFile(const std::string& path) : stream_(path, frame::FileMode::Input) {}
    std::int64_t Length() override { return stream_.Size(); }
    void Read(std::int64_t offset, std::span<std::uint8_t> out) override {
        stream_.SetPosition(offset);
        stream_.ReadBuffer(out.data(), out.size());
    }

private:
    frame::TFileStream stream_;
};

} // namespace

void RunRender(const Options& options) {
    const Project project = LoadProjectFile(options.project);
    const auto& blocks = project.table.blocks;
    const auto named = std::find_if(blocks.begin(), blocks.end(), [&](const project::BlockEntry& block) {
        return block.name == options.block;
    });
    if (named == blocks.end()) {
        throw project::EProjectError(project.table.projectName + ": no block is named \"" + options.block +
                                     "\"");
    }
    // Only what the picture takes is read: the windows of the blocks it
    // draws, and the stretches of the files its view names.
    ProjectsFile file(project);
    // A file a view names lies in the project's folder, links followed.
    const fs::path folder = fs::weakly_canonical(project.folder);
    const auto inFolder = [&](const std::string& path) {
        const fs::path full = fs::weakly_canonical(project.folder / frame::PathFromUtf8(path));
        const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), full.begin(), full.end());
        if (end != folder.end())
            throw project::EProjectError("file \"" + path + "\" lies outside the project's folder");
        return frame::Utf8FromPath(full);
    };
    const auto openFile = [&](const std::string& path) -> std::unique_ptr<project::FileBytes> {
        return std::make_unique<ViewFile>(inFolder(path));
    };
    const auto readImage = [&](const std::string& path) {
        return DecodePng(ReadWholeFile(inFolder(path)), path);
    };
    const project::Picture picture = project::ScalePicture(
        project::RenderBlock(project.table, static_cast<std::size_t>(named - blocks.begin()), file, openFile,
                             readImage),
        options.scale);
    WriteWholeFile(options.png, EncodePng(picture));
    WriteText(stdout, named->name + ": " + std::to_string(picture.width) + " x " +
                          std::to_string(picture.height) + " pixels written to " + options.png + "\n");
}

} // namespace velmor::cli
