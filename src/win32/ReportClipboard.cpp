#include "ReportClipboard.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "velmor/Errors.h"

namespace velmor::win32 {

namespace {

// Opens the clipboard for owner, asking again as retry says while another
// program holds it, and closes it again on every way out, a failure included. Opened for no window,
// EmptyClipboard would leave the clipboard without an owner and SetClipboardData would fail.
class OpenedClipboard {
public:
    OpenedClipboard(HWND owner, ClipboardRetry retry) {
        for (int attempt = 1; !OpenClipboard(owner); ++attempt) {
            if (attempt >= retry.attempts) throw Exception(ErrorCode::Window, "Cannot open clipboard");
            Sleep(retry.pauseMilliseconds);
        }
    }
    ~OpenedClipboard() { CloseClipboard(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

// Copies size bytes into a new movable global block and hands it to the open
// clipboard as format. From then on the block belongs to the clipboard; it is
// freed here only when a step fails before the handover.
void PutBlock(UINT format, const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) throw Exception(ErrorCode::OutOfMemory);
    void* locked = GlobalLock(block);
    if (locked == nullptr) {
        GlobalFree(block);
        throw Exception(ErrorCode::OutOfMemory);
    }
    std::memcpy(locked, data, size);
    GlobalUnlock(block);
    if (SetClipboardData(format, block) == nullptr) {
        GlobalFree(block);
        throw Exception(ErrorCode::Window, "Cannot set clipboard data");
    }
}

} // namespace

void PutReportOnClipboard(const block::Report& report, HWND owner, ClipboardRetry retry) {
    const OpenedClipboard clipboard(owner, retry);
    // Whatever was on the clipboard goes, and the clipboard becomes owner's.
    if (!EmptyClipboard()) throw Exception(ErrorCode::Window, "Cannot set clipboard data");

    std::string text = report.cp1251;
    text.push_back('\0');
    PutBlock(CF_TEXT, text.data(), text.size());

    // A 32-bit locale identifier, little-endian as Windows keeps it.
    const std::uint32_t locale = report.locale;
    PutBlock(CF_LOCALE, &locale, sizeof locale);
}

} // namespace velmor::win32
