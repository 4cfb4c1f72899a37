// The report on the system clipboard.
#pragma once

#include "block/Report.h"

class QWidget;

namespace velmor::gui {

// The format that carries the report's Windows-1251 bytes beside its text.
inline constexpr const char* kCp1251TextFormat = "text/plain;charset=windows-1251";

// Empties the clipboard.
void ClearClipboard();

// Puts the report on the clipboard and nothing else: the report as Unicode
// text and, beside it, its Windows-1251 bytes under kCp1251TextFormat. owner
// is the window on whose behalf the clipboard is filled.
void PutReportOnClipboard(const block::Report& report, QWidget& owner);

} // namespace velmor::gui
