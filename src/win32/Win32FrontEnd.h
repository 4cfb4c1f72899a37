// The front end of the two commands on Windows: the common Open and Save
// dialogs, the entry texts, the information box and the clipboard.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrontEnd.h"

namespace velmor::win32 {

// A common file dialog with the platform's defaults: no title of its own, no
// filter, no default extension, read-only box hidden, resizable. It does not
// insist that the file exists, and the save dialog does not ask before a file
// is overwritten. It lives as long as its owner, so it offers the last file
// name again.
class FileDialog {
public:
    enum class Kind { Open, Save };
    FileDialog(HWND owner, Kind kind);
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Shows the dialog; the chosen file's full path (UTF-8), or nothing when
    // the user cancels. Throws Exception when the dialog cannot be shown.
    std::optional<std::string> Execute();
    // The last chosen file's full path, empty before the first choice.
    std::wstring FileName() const;

private:
    HWND owner_;
    Kind kind_;
    std::vector<wchar_t> fileName_;
};

class Win32FrontEnd : public frame::FrontEnd {
public:
    // window: the window that owns the dialogs and boxes; the entries: the
    // Offset and Size boxes. All three must outlive the front end.
    Win32FrontEnd(HWND window, HWND offsetEntry, HWND sizeEntry);

    std::optional<std::string> ChooseInputFile() override;
    std::optional<std::string> ChooseOutputFile() override;
    std::string OffsetText() override;
    std::string SizeText() override;
    // The clipboard is emptied and filled in one opening by CopyToClipboard;
    // when that fails, ShowReport shows the report and then throws the
    // clipboard's failure, so that the error box follows the report.
    void ClearClipboard() override;
    void CopyToClipboard(const block::Report& report) override;
    void ShowReport(const block::Report& report) override;

    FileDialog& OpenDialog1() noexcept { return openDialog1_; }
    FileDialog& SaveDialog1() noexcept { return saveDialog1_; }

private:
    HWND window_;
    HWND offsetEntry_;
    HWND sizeEntry_;
    FileDialog openDialog1_;
    FileDialog saveDialog1_;
    // The clipboard's failure in this command, shown after the report.
    std::exception_ptr clipboardFailure_;
};

} // namespace velmor::win32
