// The report on the system clipboard.
#pragma once

#include "frame/Report.h"

class QWidget;

namespace velmor::gui {

// The format that carries the report's Windows-1251 bytes beside its text.
inline constexpr const char* kCp1251TextFormat = "text/plain;charset=windows-1251";

// Empties the clipboard.
void ClearClipboard();

// Puts the report on the clipboard and nothing else. On Windows: its
// Windows-1251 bytes with a closing zero as CF_TEXT and the locale tag (1049)
// as CF_LOCALE, so that Windows converts the text for Unicode readers through
// the Russian code page; throws Exception "Cannot open clipboard" when another
// program holds the clipboard. Elsewhere: the report as Unicode text and,
// beside it, its Windows-1251 bytes under kCp1251TextFormat. owner is the
// window on whose behalf the clipboard is opened.
void PutReportOnClipboard(const frame::Report& report, QWidget& owner);

} // namespace velmor::gui
