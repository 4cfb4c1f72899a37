// build --patch: a BPS or IPS patch from the project's file, applied by the
// tests' own applier (tests/tools/apply_patch.py, which shares no code with
// the writers), gives exactly the file that build --output writes; the
// project's file stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProjectFixture.h"

namespace velmor::testing {
namespace {

class ProjectPatch : public ::testing::Test, public ProjectFixture {};

TEST_F(ProjectPatch, EachPatchAppliedToTheFileGivesTheRebuiltFile) {
    ASSERT_EQ(RunTool({"extract", projectFile}).exitCode, 0);
    Bytes edited = title;
    edited[70] = 'X';
    WriteFile(Block("title"), edited);
    WriteFile(Block("runs"), Repeat('B', 129));
    const std::string rebuilt = dir.File("NEW.DAT");
    ASSERT_EQ(RunTool({"build", "--output", rebuilt, projectFile}).exitCode, 0);
    ASSERT_NE(ReadFile(rebuilt), original);

    for (const std::string name : {"game.bps", "game.ips", "GAME.BPS"}) {
        SCOPED_TRACE(name);
        const std::string patch = dir.File(name);
        const ToolRun run = RunTool({"build", "--patch", patch, projectFile});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Wrote " + patch + " ("), std::string::npos) << run.out;
        EXPECT_EQ(ReadFile(gameFile), original);
        EXPECT_EQ(Apply(patch, gameFile), ReadFile(rebuilt));
    }
}

} // namespace
} // namespace velmor::testing
