// A front end whose answers are set in advance and which records every call
// that a command makes, in order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrontEnd.h"

namespace velmor::testing {

class ScriptedFrontEnd : public frame::FrontEnd {
public:
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::string offsetText = "$0";
    std::string sizeText = "$1";

    // Called when the save question comes and when the report is shown, so
    // that a test can look at the frame at those moments.
    std::function<void()> onChooseOutput;
    std::function<void()> onShowReport;

    std::vector<std::string> calls;
    std::vector<block::Report> clipboard;
    std::vector<block::Report> shown;

    std::optional<std::string> ChooseInputFile() override {
        calls.emplace_back("ChooseInputFile");
        return input;
    }
    std::optional<std::string> ChooseOutputFile() override {
        calls.emplace_back("ChooseOutputFile");
        if (onChooseOutput) onChooseOutput();
        return output;
    }
    std::string OffsetText() override {
        calls.emplace_back("OffsetText");
        return offsetText;
    }
    std::string SizeText() override {
        calls.emplace_back("SizeText");
        return sizeText;
    }
    void ClearClipboard() override {
        calls.emplace_back("ClearClipboard");
        clipboard.clear();
    }
    void CopyToClipboard(const block::Report& report) override {
        calls.emplace_back("CopyToClipboard");
        clipboard.push_back(report);
    }
    void ShowReport(const block::Report& report) override {
        calls.emplace_back("ShowReport");
        if (onShowReport) onShowReport();
        shown.push_back(report);
    }
};

} // namespace velmor::testing
