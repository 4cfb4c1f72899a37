// The project's files as the file system has them: block paths that are no
// regular file, links into and out of the project, and build outputs that
// are the table or a block file under another name. Each is refused, naming
// the block or the file, and no file changes. POSIX: links and FIFOs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

// Starts each test from an extracted project, so that the block files exist and a test can
// replace, link to or edit them.
class ProjectPaths : public ::testing::Test, public ProjectFixture {
protected:
    ProjectPaths() {
        // ASSERT macros cannot be used in a constructor, so a failed extract is recorded here and
        // the test body still runs.
        EXPECT_EQ(RunTool({"extract", projectFile}).exitCode, 0);
        WriteFile(outside.File("secret"), "not the project's");
    }

    TempDir outside; // a folder beside the project
};

TEST_F(ProjectPaths, ABlockPathThatIsNoRegularFileIsRefusedByWhatItIs) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& outsideFile);
        std::string why;
    };
    // The three links share one message whatever they point at: a missing target or a device is
    // not reported as such, so the path itself has to be examined before its target.
    const std::vector<Case> cases = {
        {"link out of the project",
         [](const std::string& p, const std::string& o) { fs::create_symlink(o, p); },
         "is a symbolic link, which the project does not follow"},
        {"dangling link",
         [](const std::string& p, const std::string&) { fs::create_symlink("nowhere.bin", p); },
         "is a symbolic link, which the project does not follow"},
        {"link to /dev/null",
         [](const std::string& p, const std::string&) { fs::create_symlink("/dev/null", p); },
         "is a symbolic link, which the project does not follow"},
        {"FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file (a FIFO, a device or a socket)"},
        {"folder", [](const std::string& p, const std::string&) { fs::create_directory(p); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Making a link, a FIFO or a folder does not replace an existing file, so the name has to
        // be free first. After the first case it already is, and remove then does nothing.
        fs::remove(Block("title"));
        c.make(Block("title"), outside.File("secret"));
        const std::string problem =
            projectFile + ":3:1: block \"title\": its block file \"blocks/title.bin\" " + c.why;
        // Only the first list names its type; the braced lists after it take theirs from it.
        // extract runs with --force, so that a refusal cannot come merely from a file already
        // being there.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"check", projectFile},
              {"extract", "--force", projectFile},
              {"build", "--patch", dir.File("out.bps"), projectFile}}) {
            SCOPED_TRACE(args[0]);
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(problem), std::string::npos) << run.err;
        }
        EXPECT_FALSE(fs::exists(dir.File("out.bps")));
        // For the first case this shows that extract --force did not write through the link.
        EXPECT_EQ(ReadText(outside.File("secret")), "not the project's");
        EXPECT_EQ(ReadFile(gameFile), original);
        // Removes a link itself and not its target, and a folder with whatever is in it, so the
        // outside file is still there for the next case.
        fs::remove_all(Block("title"));
    }
}

// The project's file is read at its blocks' offsets, out of order: a FIFO or
// a folder in its place is refused before it is opened, in text and JSON.
TEST_F(ProjectPaths, AProjectsFileThatIsNoRegularFileIsRefusedUpFront) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::string why;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file (a FIFO, a device or a socket)"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the game file in the first case and the FIFO in the second. The original is not
        // put back, as no command here gets to read it.
        fs::remove_all(gameFile);
        c.make(gameFile);
        const std::string problem =
            projectFile + ":1:8: file \"GAME.DAT\" " + c.why + ": the project's file must be a regular file";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"check", projectFile},
              {"extract", "--force", projectFile},
              {"build", "--output", dir.File("out.bin"), projectFile},
              {"build", "--in-place", projectFile},
              {"render", projectFile, "title", "--png", dir.File("title.png")}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const ToolRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1);
            // The whole error output is compared, so a second message would fail. Opening a FIFO
            // to read normally waits for a writer, so a command that opened it first could hang
            // here.
            EXPECT_EQ(run.err, ToolErrorLine(problem));
        }
        const ToolRun json = RunTool({"check", "--format=json", projectFile});
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(nlohmann::json::parse(json.out)["problems"], nlohmann::json::array({problem + "."}))
            << json.out;
        EXPECT_FALSE(fs::exists(dir.File("out.bin")));
        EXPECT_FALSE(fs::exists(dir.File("title.png")));
        EXPECT_EQ(ReadFile(Block("title")), title);
    }
}

TEST_F(ProjectPaths, AFolderThatIsALinkIsRefusedAndNothingIsWrittenThrough) {
    fs::create_directory_symlink(outside.Path(), dir.File("blocks2"));
    const std::string text = ReadText(projectFile);
    // The key goes in front of the table's text, since after a TOML table header it would belong
    // to that table. This moves the other lines down by one, and the message below is matched
    // without its position.
    WriteFile(projectFile, "folder = \"blocks2/inner\"\n" + text);
    const ToolRun run = RunTool({"extract", projectFile});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.err.find("block \"title\": its folder \"blocks2\" is a symbolic link: the project reaches its "
                     "block files without following links"),
        std::string::npos)
        << run.err;
    // The folder inner would appear here if extract had made it through the link.
    EXPECT_FALSE(fs::exists(outside.File("inner")));
}

TEST_F(ProjectPaths, ABuildOutputIsRefusedWhenItIsTheTableOrABlockFileByAnyName) {
    fs::create_symlink(projectFile, dir.File("table-link"));
    fs::create_hard_link(Block("title"), dir.File("title-hard"));
    Bytes edit = title;
    edit[0] = 'E';
    // Written after the hard link is made: title-hard stays a name of the block file only while
    // the write goes into the same file instead of putting a new one in its place.
    WriteFile(Block("title"), edit);
    const std::string table = ReadText(projectFile);
    struct Case {
        std::string output;
        std::string message;
    };
    // The outputs reach the files by their plain names, a symbolic link, a hard link and a path
    // with .. in it, so comparing path text alone would not find them all.
    const std::vector<Case> cases = {
        {gameFile, " is the project's file GAME.DAT: use --in-place to replace it"},
        {projectFile, " is the project file " + projectFile + " itself"},
        {dir.File("table-link"), " is the project file " + projectFile + " itself"},
        {Block("runs"), " is the block file blocks/runs.bin of block \"runs\", which holds an edit"},
        {dir.File("title-hard"),
         " is the block file blocks/title.bin of block \"title\", which holds an edit"},
        {dir.File("blocks/../blocks/level.bin"), " is the block file blocks/level.bin of block \"level\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ToolRun run = RunTool({"build", "--output", c.output, projectFile});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("--output " + c.output + c.message), std::string::npos) << run.err;
    }
    // A patch's name ends in .bps or .ips: a link by such a name.
    fs::create_symlink(projectFile, dir.File("table.ips"));
    const ToolRun patch = RunTool({"build", "--patch", dir.File("table.ips"), projectFile});
    EXPECT_EQ(patch.exitCode, 1);
    EXPECT_NE(patch.err.find(" is the project file " + projectFile + " itself"), std::string::npos)
        << patch.err;
    EXPECT_EQ(ReadText(projectFile), table);
    // Compared with edit and not with title: a refused build must keep the user's change.
    EXPECT_EQ(ReadFile(Block("title")), edit);
    EXPECT_EQ(ReadFile(Block("runs")), runs);
    EXPECT_EQ(ReadFile(Block("level")), grid);
    EXPECT_EQ(ReadFile(gameFile), original);
}

} // namespace
} // namespace velmor::testing
