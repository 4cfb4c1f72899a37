// The shared table of command cases, run through the command frame as the
// window runs it: a scripted front end answers the questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaseNames.h"
#include "CommandCases.h"
#include "ScriptedFrontEnd.h"
#include "frame/CommandFrame.h"
#include "velmor/Errors.h"

namespace velmor::testing {
namespace {

class FrameCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FrameCommandCase, GivesTheTablesOutputReportOrMessage) {
    const CommandCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("input.bin");
    const std::string output = dir.File("output.bin");
    WriteFile(input, c.input);

    ScriptedFrontEnd frontEnd;
    frontEnd.input = input;
    frontEnd.output = output;
    frontEnd.offsetText = c.offsetText;
    frontEnd.sizeText = c.sizeText;
    frame::TCommandFrame frame(frontEnd);
    const auto group = c.group == CaseGroup::Map ? block::Kind::Map : block::Kind::Data;
    std::string error;
    try {
        if (c.command == CaseCommand::Compress) {
            frame.Compress(group);
        } else {
            frame.Decompress(group);
        }
    } catch (const Exception& e) {
        error = e.Message();
    }

    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) {
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_TRUE(frontEnd.shown.empty());
        return;
    }
    EXPECT_EQ(ReadFile(output), c.output);
    if (c.command == CaseCommand::Decompress) {
        ASSERT_EQ(frontEnd.shown.size(), 1U);
        EXPECT_EQ(frontEnd.shown[0].text, c.report);
        ASSERT_EQ(frontEnd.clipboard.size(), 1U);
        EXPECT_EQ(frontEnd.clipboard[0].text, c.report);
    } else {
        EXPECT_TRUE(frontEnd.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrameCommandCase, ::testing::ValuesIn(CommandCases()), ByCaseName());

} // namespace
} // namespace velmor::testing
