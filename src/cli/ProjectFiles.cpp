/*
 * Turns a project file into the paths, streams and block file contents the project commands work
 * with, and writes their results. LoadProjectFile comes first, since its Project carries the table
 * and paths that the other functions need. The file holding the blocks is then read in windows
 * through ProjectsFile, while ReadBlockFiles walks to the block files and turns a path fault into
 * that block's problem instead of throwing. Outputs go through a stream that takes its final name
 * only at Commit, so a failure before that leaves the old file in place.
 */
#include "cli/ProjectFiles.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/FailureText.h"
#include "cli/ProjectPaths.h"
#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"

namespace velmor::cli {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    quoted += text;
    return quoted + "\"";
}

// Why the block's file, as the project reached it (each folder on the way
// from the project's folder and the file itself as they are, a link not
// followed), cannot be used where the table puts it, or empty.
std::string BlockPathFault(const Project& project, const project::BlockEntry& block,
                           const std::vector<std::string>& folderNames, const BlockFileRead& read) {
    // A missing name is no fault at any level. This goes first because a missing folder also ends
    // the walk early and would otherwise be reported below as not a folder.
    if (read.kind == PathKind::Missing) return {};
    if (read.folders < folderNames.size()) {
        std::string shown;
        // The walk stopped at the name with index read.folders, so that name is included: for
        // folders a, b and c with one walked into, the text is a/b.
        for (std::size_t i = 0; i <= read.folders; ++i)
            shown += (i == 0 ? "" : "/") + folderNames[i];
        if (read.kind == PathKind::Link) {
            return "its folder " + Quoted(shown) +
                   " is a symbolic link: the project reaches its block files without following links";
        }
        return "its folder " + Quoted(shown) + " is not a folder";
    }
    const std::string file = Quoted(project::BlockFilePath(project.table, block));
    switch (read.kind) {
    case PathKind::Missing:
        return {};
    case PathKind::Link:
        return "its block file " + file + " is a symbolic link, which the project does not follow";
    case PathKind::Folder:
        return "its block file " + file + " is a folder";
    case PathKind::Other:
        return "its block file " + file + " is not a regular file (a FIFO, a device or a socket)";
    case PathKind::Regular:
        break;
    }
    // Files are compared by identity, not by path text, so a hard link or another spelling of the
    // project's file is found too.
    if (read.identity && read.identity == IdentityOf(frame::PathFromUtf8(project.filePath))) {
        return "its block file " + file + " is the project's file " + Quoted(project.table.file);
    }
    if (read.identity && read.identity == IdentityOf(frame::PathFromUtf8(project.tablePath))) {
        return "its block file " + file + " is the project file";
    }
    return {};
}

// Puts the table's place of the file entry in front of the message. What leaves is a new
// EProjectError, so callers no longer see the type of e.
[[noreturn]] void RethrowAtFilePlace(const Project& project, const std::exception& e) {
    throw project::EProjectError(project::PlaceText(project.tablePath, project.table.filePlace) + ": file " +
                                 Quoted(project.table.file) + ": " + FailureText(e));
}

} // namespace

// Splits at slashes: a//./b/ gives a and b. An empty folder or "." gives no names, and the block
// files then lie in the project's folder itself.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound includes size() so that the part after the last slash is taken. There min turns
    // npos into the end, start becomes size() + 1 and the loop ends.
    while (start <= folder.size()) {
        const std::size_t slash = std::min(folder.find('/', start), folder.size());
        std::string part = folder.substr(start, slash - start);
        start = slash + 1;
        if (!part.empty() && part != ".") names.push_back(std::move(part));
    }
    return names;
}

fs::path Project::BlockFolder() const { return folder / frame::PathFromUtf8(table.folder); }

std::string Project::BlockPath(const project::BlockEntry& block) const {
    return frame::Utf8FromPath(BlockFolder() / frame::PathFromUtf8(project::BlockFileName(block)));
}

Project LoadProjectFile(const std::string& path) {
    const ByteArray text = ReadWholeFile(path);
    Project project;
    project.table =
        project::LoadProject(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
    project.tablePath = path;
    project.folder = frame::PathFromUtf8(path).parent_path();
    // A bare file name has no parent path. The walk to the block files opens this folder, and an
    // empty path cannot be opened, so "." stands in.
    if (project.folder.empty()) project.folder = ".";
    project.filePath = frame::Utf8FromPath(project.folder / frame::PathFromUtf8(project.table.file));
    return project;
}

void OpenProjectsFile(const Project& project, const std::function<void()>& open) {
    // Its blocks' windows are read out of order, at their offsets: a FIFO, a
    // device or a folder is refused before anything is read of it.
    std::error_code error;
    const fs::file_type type = fs::status(frame::PathFromUtf8(project.filePath), error).type();
    // When the status cannot be had, open still runs, and its own failure gives the reason.
    if (!error && type != fs::file_type::regular) {
        throw project::EProjectError(project::PlaceText(project.tablePath, project.table.filePlace) +
                                     ": file " + Quoted(project.table.file) +
                                     (type == fs::file_type::directory
                                          ? " is a folder"
                                          : " is not a regular file (a FIFO, a device or a socket)") +
                                     ": the project's file must be a regular file");
    }
    try {
        open();
    } catch (const EFOpenError& e) {
        RethrowAtFilePlace(project, e);
    }
}

ProjectsFile::ProjectsFile(const Project& project) {
    // The stream is built in place inside own_, so stream_ points into this object. The length is
    // taken once here and not asked for again.
    OpenProjectsFile(project, [&] { own_.emplace(project.filePath, frame::FileMode::Input); });
    stream_ = &*own_;
    length_ = stream_->Size();
}

// The stream stays the caller's and must outlive this object.
ProjectsFile::ProjectsFile(frame::TFileStream& stream) : stream_(&stream), length_(stream.Size()) {}

void ProjectsFile::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    // The position is set for each read, so windows can come in any order, also when a shared
    // stream was moved in between.
    stream_->SetPosition(offset);
    stream_->ReadBuffer(out.data(), out.size());
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    frame::TFileStream out(path, frame::FileMode::Create);
    out.WriteBuffer(bytes.data(), bytes.size());
    // An exception before this line leaves path as it was, since the new copy gets its name only
    // here.
    out.Commit();
}

void WriteBlockFile(const HeldBlockFolder& folder, const std::string& name, const std::string& path,
                    std::span<const std::uint8_t> bytes) {
    // The stream opens what PathOf gives, which may lead through a descriptor; path is the name
    // people know, for messages.
    frame::TFileStream out(folder.PathOf(name), frame::FileMode::Create,
                           frame::TFileStream::NoLinkAtName{path});
    out.WriteBuffer(bytes.data(), bytes.size());
    out.Commit();
}

void WriteRebuiltFile(const std::string& path, ProjectsFile& file,
                      const std::vector<project::FileEdit>& edits) {
    frame::TFileStream out(path, frame::FileMode::Create);
    frame::TFileStream& source = file.Stream();
    // A clone already holds the source's bytes, so only the edits are written over it, each at its
    // own offset.
    if (out.CloneFrom(source)) {
        for (const project::FileEdit& edit : edits) {
            out.SetPosition(edit.offset);
            out.WriteBuffer(edit.bytes.data(), edit.bytes.size());
        }
    } else {
        // Without a clone the file is put together from front to back; at is the first source
        // offset not yet covered. For 100 bytes with edits of 4 bytes at 10 and 10 bytes at 50, it
        // copies 10, writes 4, copies 36 from 14, writes 10 and copies the last 40 from 60. Edits
        // that overlap or are out of order would make a count negative.
        std::int64_t at = 0;
        for (const project::FileEdit& edit : edits) {
            out.CopyFrom(source, at, edit.offset - at);
            out.WriteBuffer(edit.bytes.data(), edit.bytes.size());
            at = edit.offset + static_cast<std::int64_t>(edit.bytes.size());
        }
        out.CopyFrom(source, at, file.Length() - at);
    }
    out.Commit();
}

std::vector<std::optional<ByteArray>> ReadBlockFiles(const Project& project,
                                                     std::vector<project::MeasuredBlock>& measured) {
    std::vector<std::optional<ByteArray>> files(project.table.blocks.size());
    const std::vector<std::string> folderNames = FolderNames(project.table.folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // measured must have one entry a block, in table order. An earlier problem is kept, and
        // the file stays absent.
        if (!measured[i].problem.empty()) continue;
        const project::BlockEntry& block = project.table.blocks[i];
        BlockFileRead read = ReadBlockFile(project.folder, folderNames, project::BlockFileName(block),
                                           project.BlockPath(block));
        // A fault is noted and the bytes read are dropped, but the loop goes on, so one run finds
        // the path faults of all blocks.
        if (const std::string fault = BlockPathFault(project, block, folderNames, read); !fault.empty()) {
            measured[i].problem = project::BlockPlace(project.table, block) + ": " + fault;
            continue;
        }
        files[i] = std::move(read.bytes);
    }
    return files;
}

void RefuseProjectsFiles(const Project& project, const std::string& path, const char* option) {
    const std::optional<FileIdentity> output = IdentityOf(frame::PathFromUtf8(path));
    // An output that does not exist yet cannot be one of the project's files. The comparisons
    // below rely on this return: two absent identities are equal, so a missing block file would
    // otherwise match a missing output.
    if (!output) return;
    const std::string start = std::string(option) + " " + path;
    if (output == IdentityOf(frame::PathFromUtf8(project.filePath))) {
        throw project::EProjectError(start + " is the project's file " + project.table.file +
                                     ": use --in-place to replace it");
    }
    if (output == IdentityOf(frame::PathFromUtf8(project.tablePath))) {
        throw project::EProjectError(start + " is the project file " + project.tablePath + " itself");
    }
    for (const project::BlockEntry& block : project.table.blocks) {
        if (output == IdentityOf(frame::PathFromUtf8(project.BlockPath(block)))) {
            throw project::EProjectError(start + " is the block file " +
                                         project::BlockFilePath(project.table, block) + " of block " +
                                         Quoted(block.name) + ", which holds an edit");
        }
    }
}

} // namespace velmor::cli
