// The shared table of command cases, run through the command frame as the
// window runs it: a scripted front end answers the questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandCases.h"
#include "frame/CommandFrame.h"
#include "velmor/Errors.h"

namespace velmor::testing {
namespace {

class ScriptedFrontEnd : public frame::FrontEnd {
public:
    ScriptedFrontEnd(std::string input, std::string output, std::string offset, std::string size)
        : input_(std::move(input)), output_(std::move(output)), offset_(std::move(offset)),
          size_(std::move(size)) {}

    std::optional<std::string> ChooseInputFile() override { return input_; }
    std::optional<std::string> ChooseOutputFile() override { return output_; }
    std::string OffsetText() override { return offset_; }
    std::string SizeText() override { return size_; }
    void ClearClipboard() override {}
    void CopyToClipboard(const frame::Report& report) override { clipboard.push_back(report.text); }
    void ShowReport(const frame::Report& report) override { shown.push_back(report.text); }

    std::vector<std::string> clipboard;
    std::vector<std::string> shown;

private:
    std::string input_, output_, offset_, size_;
};

class FrameCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FrameCommandCase, GivesTheTablesOutputReportOrMessage) {
    const CommandCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.File("input.bin");
    const std::string output = dir.File("output.bin");
    WriteFile(input, c.input);

    ScriptedFrontEnd frontEnd(input, output, c.offsetText, c.sizeText);
    frame::TCommandFrame frame(frontEnd);
    const auto group = c.group == CaseGroup::Map ? frame::Group::Map : frame::Group::Data;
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
        EXPECT_EQ(frontEnd.shown, std::vector<std::string>{c.report});
        EXPECT_EQ(frontEnd.clipboard, std::vector<std::string>{c.report});
    } else {
        EXPECT_TRUE(frontEnd.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrameCommandCase, ::testing::ValuesIn(CommandCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmor::testing
