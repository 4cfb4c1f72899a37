// render PROJECT BLOCK --png FILE: a block drawn as its view says.
#include <algorithm>
#include <filesystem>
#include <string>

#include "cli/PngFile.h"
#include "cli/ProjectCommands.h"
#include "cli/ProjectFiles.h"
#include "cli/StdStreams.h"
#include "frame/Utf8Path.h"
#include "project/BlockPicture.h"

namespace velmor::cli {

namespace fs = std::filesystem;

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
    const ByteArray file = ReadWholeFile(project.filePath);
    // A file a view names lies in the project's folder, links followed.
    const fs::path folder = fs::weakly_canonical(project.folder);
    const auto readFile = [&](const std::string& path) {
        const fs::path full = fs::weakly_canonical(project.folder / frame::PathFromUtf8(path));
        const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), full.begin(), full.end());
        if (end != folder.end())
            throw project::EProjectError("file \"" + path + "\" lies outside the project's folder");
        return ReadWholeFile(frame::Utf8FromPath(full));
    };
    const auto readImage = [&](const std::string& path) { return DecodePng(readFile(path), path); };
    const project::Picture picture = project::ScalePicture(
        project::RenderBlock(project.table, static_cast<std::size_t>(named - blocks.begin()), file, readFile,
                             readImage),
        options.scale);
    WriteWholeFile(options.png, EncodePng(picture));
    WriteText(stdout, named->name + ": " + std::to_string(picture.width) + " x " +
                          std::to_string(picture.height) + " pixels written to " + options.png + "\n");
}

} // namespace velmor::cli
