// The command frame's front end for the command line: the questions that the
// window asks with dialogs and entries are answered from the arguments, and
// the report goes to a standard stream instead of a box and the clipboard.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "frame/FrontEnd.h"

namespace velmor::cli {

struct Answers {
    std::string inputFile;                 // the open question's answer
    std::optional<std::string> outputFile; // the save question's answer; absent: cancelled
    std::string offsetText;                // the Offset entry
    std::string sizeText;                  // the Size entry
};

class ArgumentFrontEnd : public frame::FrontEnd {
public:
    // reportStream receives each report's text and a newline (the text's own
    // CR LF between its two lines is kept as it is); nullptr leaves it out.
    ArgumentFrontEnd(Answers answers, std::FILE* reportStream);

    std::optional<std::string> ChooseInputFile() override;
    std::optional<std::string> ChooseOutputFile() override;
    std::string OffsetText() override;
    std::string SizeText() override;
    // There is no clipboard on the command line: both do nothing.
    void ClearClipboard() override;
    void CopyToClipboard(const block::Report& report) override;
    // Throws EWriteError "Stream write error" when the stream does not take it.
    void ShowReport(const block::Report& report) override;

private:
    Answers answers_;
    std::FILE* reportStream_;
};

} // namespace velmor::cli
