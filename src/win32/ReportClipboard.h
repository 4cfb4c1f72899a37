// The report on the Windows clipboard.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "frame/Report.h"

namespace velmor::win32 {

// Empties the clipboard on behalf of owner. Throws Exception "Cannot open
// clipboard" when another program holds the clipboard.
void ClearClipboard(HWND owner);

// Puts the report on the clipboard and nothing else: its Windows-1251 bytes
// with a closing zero as CF_TEXT and its locale tag (1049) as CF_LOCALE, so
// that Windows converts the text for Unicode readers through the Russian code
// page. Throws Exception "Cannot open clipboard" when another program holds
// the clipboard, "Out of memory" when no block can be had for the data.
void PutReportOnClipboard(const frame::Report& report, HWND owner);

} // namespace velmor::win32
