// The shared table of command cases run through velmor-rle: the tool must
// give the same output bytes, reports and messages as the frame does for the
// window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "CommandCases.h"
#include "ToolProcess.h"

namespace velmor::testing {
namespace {

class ToolCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommandCase, GivesTheTablesOutputReportOrMessage) {
    const CommandCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("input.bin");
    const std::string output = dir.File("output.bin");
    WriteFile(input, c.input);

    std::vector<std::string> args;
    if (c.command == CaseCommand::Compress) {
        args = {"compress"};
    } else {
        // The entries go as separate arguments, also those that begin with "-".
        args = {"decompress", "--offset", c.offsetText, "--size", c.sizeText};
    }
    if (c.group == CaseGroup::Map) args.push_back("--map");
    args.push_back(input);
    args.push_back(output);
    const ToolRun run = RunTool(args);

    if (!c.error.empty()) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "velmor-rle: " + c.toolError + kLineEnd);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(output), c.output);
    // The report's first line keeps its CR LF; the tool ends the text with a
    // line end, so on Windows each line ends in one CR LF.
    EXPECT_EQ(run.out, c.command == CaseCommand::Decompress ? c.report + kLineEnd : "");
}

INSTANTIATE_TEST_SUITE_P(Table, ToolCommandCase, ::testing::ValuesIn(CommandCases()), ByCaseName());

} // namespace
} // namespace velmor::testing
