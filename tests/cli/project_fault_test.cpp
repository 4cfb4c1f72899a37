// build --output and build --in-place when things go wrong around them: a
// disk that fills, a process killed while it writes. The project's file and
// the output hold their old bytes or all of their new ones, and nothing of
// the tool's is left in the folder or in $TMPDIR.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FaultSupport.h"
#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

// The project's file grown to 8 MB after its blocks, with edited block files.
class ProjectFaults : public ::testing::Test, public ProjectFixture {
protected:
    ProjectFaults() {
        original = Concat({original, RandomBytes(8'000'000, 1)});
        WriteFile(gameFile, original);
        EXPECT_EQ(RunTool({"extract", projectFile}).exitCode, 0);
        WriteFile(Block("runs"), Repeat('B', 129));
    }

    // The two builds that write a file: a new output, or the project's own file.
    struct Build {
        const char* name;
        std::vector<std::string> args;
    };
    std::vector<Build> Builds() const {
        return {{"--output", {"build", "--output", out, projectFile}},
                {"--in-place", {"build", "--in-place", projectFile}}};
    }
    Launch Tool(const std::vector<std::string>& args) const {
        Launch launch;
        launch.args = args;
        launch.tmpdir = tmp.Name();
        launch.stderrFile = dir.File("stderr.txt");
        return launch;
    }
    std::vector<std::string> Files() { return Names(dir.Path(), "stderr.txt"); }
    std::string Err() { return ReadText(dir.File("stderr.txt")); }

    TempDir tmp; // the tool's $TMPDIR, which must stay empty
    const std::string out = dir.File("NEW.DAT");
    const Bytes oldOut = RandomBytes(30'000, 2);
};

TEST_F(ProjectFaults, AFullDiskLeavesEveryFileAsItWas) {
    for (const Build& c : Builds()) {
        SCOPED_TRACE(c.name);
        WriteFile(out, oldOut);
        const auto before = Files();
        Launch launch = Tool(c.args);
        launch.fileSizeLimit = 1'000'000;
        EXPECT_EQ(Running(launch).Wait(), 1);
        // The file layer's reason, then that nothing changed.
        const std::string err = Err();
        EXPECT_EQ(err.rfind("velmor-rle: ", 0), 0U) << err;
        EXPECT_NE(err.find("Stream write error in file \""), std::string::npos) << err;
        EXPECT_NE(err.find("; nothing was changed.\n"), std::string::npos) << err;
        EXPECT_EQ(ReadFile(gameFile), original);
        EXPECT_EQ(ReadFile(out), oldOut);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

// Killed at a moment while it writes its copy: the shim holds the tool
// before it names the copy, so that the kill cannot come after the commit,
// however late the test is scheduled.
TEST_F(ProjectFaults, AToolKilledWhileWritingLeavesEveryFileAsItWas) {
    TempDir held;
    for (const Build& c : Builds()) {
        SCOPED_TRACE(c.name);
        WriteFile(out, oldOut);
        const auto before = Files();
        Launch launch = Tool(c.args);
        launch.shim = {"VELMOR_SHIM_PAUSE_LINK=" + held.File("naming")};
        Running tool(launch);
        ASSERT_TRUE(WaitForCopyIn(tool.Pid(), dir.Path()));
        tool.Kill();
        EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
        EXPECT_EQ(ReadFile(gameFile), original);
        EXPECT_EQ(ReadFile(out), oldOut);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

// An in-place build replaces the file by a new copy: a hard link keeps the
// old bytes, and the build says so, in its text and its JSON.
TEST_F(ProjectFaults, AnInPlaceBuildOfAFileWithOtherNamesSaysThatTheyKeepTheOldBytes) {
    const std::string backup = dir.File("BACKUP.DAT");
    fs::create_hard_link(PathFromUtf8(gameFile), PathFromUtf8(backup));
    const std::string warning =
        "\"" + gameFile + "\" has 1 other name (hard links), which keep the old bytes";
    const ToolRun text = RunTool({"build", "--in-place", projectFile});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("\nWarning: " + warning + "\n"), std::string::npos) << text.out;
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_NE(ReadFile(gameFile), original);

    // Linked again: the new file gets a second name, and one more edit.
    fs::remove(PathFromUtf8(backup));
    fs::create_hard_link(PathFromUtf8(gameFile), PathFromUtf8(backup));
    WriteFile(Block("runs"), Repeat('C', 129));
    const ToolRun json = RunTool({"build", "--in-place", "--format=json", projectFile});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto summary = nlohmann::json::parse(json.out)["summary"];
    EXPECT_EQ(summary["other_names"], 1);
    EXPECT_EQ(summary["warning"], warning);

    // No other name: nothing to warn of.
    fs::remove(PathFromUtf8(backup));
    WriteFile(Block("runs"), Repeat('D', 129));
    const ToolRun alone = RunTool({"build", "--in-place", "--format=json", projectFile});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(nlohmann::json::parse(alone.out)["summary"]["other_names"], 0);
    EXPECT_FALSE(nlohmann::json::parse(alone.out)["summary"].contains("warning"));
}

// Another program puts a link in the place of a block file after the tool
// looked at it and before it opened it: the link is refused all the same,
// and no byte of the file it leads to reaches the build.
TEST_F(ProjectFaults, ABlockFileSwappedForALinkWhileTheToolLooksIsRefused) {
    TempDir outside;
    const std::string secret = outside.File("secret.bin");
    WriteFile(secret, Repeat('S', 129)); // would pass for an edit of runs
    const std::string marker = tmp.File("held");
    Launch launch = Tool({"build", "--output", out, projectFile});
    launch.shim = {"VELMOR_SHIM_PAUSE_OPEN=" + marker, "VELMOR_SHIM_PAUSE_OPEN_NAME=runs.bin"};
    fs::remove(PathFromUtf8(out));
    Running tool(launch);
    for (int i = 0; i < 15000 && !fs::exists(PathFromUtf8(marker)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(PathFromUtf8(marker))) << "the tool never opened the block file";
    fs::remove(PathFromUtf8(Block("runs")));
    fs::create_symlink(PathFromUtf8(secret), PathFromUtf8(Block("runs")));
    fs::remove(PathFromUtf8(marker));
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_NE(Err().find("its block file \"blocks/runs.bin\" is a symbolic link, which the project does not "
                         "follow"),
              std::string::npos)
        << Err();
    EXPECT_FALSE(fs::exists(PathFromUtf8(out)));
    EXPECT_EQ(ReadFile(gameFile), original);
}

// Another program puts a link on the way of a block file that extract is
// about to write: at its name, or in the place of its folder. Nothing is
// written through the link.
TEST_F(ProjectFaults, ExtractWritesNoBlockFileThroughALinkPutOnItsWay) {
    struct Case {
        const char* name;
        bool folder; // the block folder becomes a link, not the file
    };
    for (const Case c : {Case{"file", false}, Case{"folder", true}}) {
        SCOPED_TRACE(c.name);
        TempDir outside;
        const std::string secret = outside.File("runs.bin");
        WriteFile(secret, "the other program's");
        fs::remove(PathFromUtf8(Block("runs"))); // extract writes it
        const std::string marker = tmp.File("held");
        Launch launch = Tool({"extract", projectFile});
        launch.shim = {"VELMOR_SHIM_PAUSE_OPEN=" + marker, "VELMOR_SHIM_PAUSE_OPEN_NAME=runs.bin"};
        Running tool(launch);
        for (int i = 0; i < 15000 && !fs::exists(PathFromUtf8(marker)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(fs::exists(PathFromUtf8(marker))) << "the tool never opened the block file";
        if (c.folder) {
            fs::rename(PathFromUtf8(dir.File("blocks")), PathFromUtf8(dir.File("blocks.old")));
            fs::create_directory_symlink(outside.Path(), PathFromUtf8(dir.File("blocks")));
        } else {
            fs::create_symlink(PathFromUtf8(secret), PathFromUtf8(Block("runs")));
        }
        fs::remove(PathFromUtf8(marker));
        const int status = tool.Wait();
        EXPECT_EQ(ReadText(secret), "the other program's");
        EXPECT_EQ(Names(outside.Path()), std::vector<std::string>{"runs.bin"});
        if (c.folder) {
            // Written into the folder it held, under its new name.
            EXPECT_EQ(status, 0) << Err();
            EXPECT_TRUE(fs::exists(PathFromUtf8(dir.File("blocks.old/runs.bin"))));
            fs::remove(PathFromUtf8(dir.File("blocks")));
            fs::rename(PathFromUtf8(dir.File("blocks.old")), PathFromUtf8(dir.File("blocks")));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(Err().find("It is a symbolic link, which this output does not follow"),
                      std::string::npos)
                << Err();
            EXPECT_TRUE(fs::is_symlink(PathFromUtf8(Block("runs"))));
            fs::remove(PathFromUtf8(Block("runs")));
        }
    }
}

TEST_F(ProjectFaults, AFailedExtractTakesBackItsFilesAndTheFoldersItMade) {
    WriteFile(projectFile, "folder = \"made/deep\"\n" + ReadText(projectFile));
    Launch launch = Tool({"extract", projectFile});
    launch.fileSizeLimit = 1'000; // the map's 2,240 bytes do not fit
    EXPECT_EQ(Running(launch).Wait(), 1);
    EXPECT_NE(Err().find("; no block file changed: the 2 block files written before were taken back.\n"),
              std::string::npos)
        << Err();
    EXPECT_FALSE(fs::exists(dir.File("made")));
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

// Block files are named many at a time: a failure after the first of them
// were named takes those back too, a replaced one with its old bytes. How
// many are written before their names is sized by the descriptors the tool
// may hold: under a low limit (ulimit -n 48) the extract is as whole.
TEST_F(ProjectFaults, AFailedExtractTakesBackTheFilesItNamedBefore) {
    Bytes many;
    std::string table = "file = \"MANY.DAT\"\nfolder = \"many\"\n";
    for (int i = 0; i < 300; ++i) {
        many.push_back(0x00); // a literal of one byte
        many.push_back(static_cast<std::uint8_t>(i));
        table += "[[block]]\nname = \"b" + std::to_string(i) + "\"\noffset = " + std::to_string(2 * i) +
                 "\nsize = 1\n";
    }
    many = Concat({many, levelPacked});
    table += "[[block]]\nname = \"level\"\nkind = \"map\"\noffset = 600\n";
    WriteFile(dir.File("MANY.DAT"), many);
    WriteFile(dir.File("many.toml"), table);
    fs::create_directory(PathFromUtf8(dir.File("many")));
    WriteFile(dir.File("many/b0.bin"), "old");

    for (const rlim_t openFiles : {RLIM_INFINITY, rlim_t{48}}) {
        SCOPED_TRACE(openFiles);
        Launch launch = Tool({"extract", "--force", dir.File("many.toml")});
        launch.fileSizeLimit = 1'000; // the map's 2,240 bytes do not fit
        launch.openFileLimit = openFiles;
        EXPECT_EQ(Running(launch).Wait(), 1);
        EXPECT_NE(
            Err().find("; no block file changed: the 300 block files written before were taken back.\n"),
            std::string::npos)
            << Err();
        EXPECT_EQ(Names(PathFromUtf8(dir.File("many"))), std::vector<std::string>{"b0.bin"});
        EXPECT_EQ(ReadText(dir.File("many/b0.bin")), "old");
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
    Launch low = Tool({"extract", "--force", dir.File("many.toml")});
    low.openFileLimit = 48;
    ASSERT_EQ(Running(low).Wait(), 0) << Err();
    EXPECT_EQ(Names(PathFromUtf8(dir.File("many"))).size(), 301U);
    EXPECT_EQ(ReadFile(dir.File("many/b299.bin")), Bytes{299 % 256});
    EXPECT_EQ(ReadFile(dir.File("many/level.bin")), grid);
}

} // namespace
} // namespace velmor::testing
