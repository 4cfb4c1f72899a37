// What a front end (the window, the command-line tool, a test) does for the
// two commands: answer the file questions, give the entry texts, and take
// the report. The commands call these in a fixed order (see CommandFrame.h).
#pragma once

#include <optional>
#include <string>

#include "block/Report.h"

namespace velmor::frame {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The open question: the file to read, or nothing when the user cancels.
    virtual std::optional<std::string> ChooseInputFile() = 0;
    // The save question: the file to write, or nothing when the user cancels.
    virtual std::optional<std::string> ChooseOutputFile() = 0;

    // The texts of the Offset and Size entries, as typed (UTF-8).
    virtual std::string OffsetText() = 0;
    virtual std::string SizeText() = 0;

    // Empties the clipboard.
    virtual void ClearClipboard() = 0;
    // Puts the report on the clipboard: its text and the Russian locale tag.
    virtual void CopyToClipboard(const block::Report& report) = 0;
    // Shows the report and returns when the user has closed it.
    virtual void ShowReport(const block::Report& report) = 0;
};

} // namespace velmor::frame
