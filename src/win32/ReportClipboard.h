// The report on the Windows clipboard.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "block/Report.h"

namespace velmor::win32 {

// How often, and how far apart, the clipboard is asked for while another
// program holds it: clipboard watchers (clipboard history, remote desktop,
// virtual machine tools) open it for a moment after every change.
struct ClipboardRetry {
    int attempts;
    DWORD pauseMilliseconds;
};
inline constexpr ClipboardRetry kClipboardRetry{5, 30};

// Empties the clipboard and puts the report on it, in one opening, on behalf
// of owner: its Windows-1251 bytes with a closing zero as CF_TEXT and its
// locale tag (1049) as CF_LOCALE, so that Windows converts the text for
// Unicode readers through the Russian code page. Throws Exception "Cannot
// open clipboard" when another program holds the clipboard through every
// attempt of retry, "Cannot set clipboard data" when the clipboard refuses a
// format, "Out of memory" when no block can be had for the data.
void PutReportOnClipboard(const block::Report& report, HWND owner, ClipboardRetry retry = kClipboardRetry);

} // namespace velmor::win32
