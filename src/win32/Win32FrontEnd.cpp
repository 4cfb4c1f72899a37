#include "Win32FrontEnd.h"

#include <commdlg.h>

#include <utility>

#include "ReportClipboard.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::win32 {

namespace {

// Room for the longest path that Windows accepts.
constexpr std::size_t kFileNameCapacity = 32'768;

std::string EntryText(HWND entry) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(entry)) + 1, L'\0');
    const int length = GetWindowTextW(entry, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return frame::Utf8FromWide(text);
}

} // namespace

FileDialog::FileDialog(HWND owner, Kind kind)
    : owner_(owner), kind_(kind), fileName_(kFileNameCapacity, L'\0') {}

std::optional<std::string> FileDialog::Execute() {
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    // The last file name comes back as the starting choice.
    dialog.lpstrFile = fileName_.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName_.size());
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    const BOOL chosen = kind_ == Kind::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
    if (!chosen) {
        if (CommDlgExtendedError() != 0) throw Exception(ErrorCode::Window, "Cannot show the file dialog");
        return std::nullopt;
    }
    return frame::Utf8FromWide(FileName());
}

std::wstring FileDialog::FileName() const { return std::wstring(fileName_.data()); }

Win32FrontEnd::Win32FrontEnd(HWND window, HWND offsetEntry, HWND sizeEntry)
    : window_(window), offsetEntry_(offsetEntry), sizeEntry_(sizeEntry),
      openDialog1_(window, FileDialog::Kind::Open), saveDialog1_(window, FileDialog::Kind::Save) {}

std::optional<std::string> Win32FrontEnd::ChooseInputFile() { return openDialog1_.Execute(); }

std::optional<std::string> Win32FrontEnd::ChooseOutputFile() { return saveDialog1_.Execute(); }

std::string Win32FrontEnd::OffsetText() { return EntryText(offsetEntry_); }

std::string Win32FrontEnd::SizeText() { return EntryText(sizeEntry_); }

void Win32FrontEnd::ClearClipboard() {
    // CopyToClipboard empties and fills the clipboard in one opening: between
    // two openings a clipboard watcher would often take it.
    clipboardFailure_ = nullptr;
}

void Win32FrontEnd::CopyToClipboard(const block::Report& report) {
    try {
        PutReportOnClipboard(report, window_);
    } catch (const Exception&) {
        // Told after the report, which must not be lost behind it.
        clipboardFailure_ = std::current_exception();
    }
}

void Win32FrontEnd::ShowReport(const block::Report& report) {
    // The report's two lines, joined by CR LF as a message box breaks them.
    const std::wstring text = frame::WideFromUtf8(report.text);
    MessageBoxW(window_, text.c_str(), L"Information", MB_OK | MB_ICONINFORMATION);
    if (clipboardFailure_) std::rethrow_exception(std::exchange(clipboardFailure_, nullptr));
}

} // namespace velmor::win32
