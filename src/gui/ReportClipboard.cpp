#include "ReportClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "velmor/Errors.h"
#endif

namespace velmor::gui {

void ClearClipboard() { QGuiApplication::clipboard()->clear(); }

#ifdef _WIN32

namespace {

// Copies size bytes into a new movable global block and hands it to the open
// clipboard as format. From then on the block belongs to the clipboard; it is
// freed here only when a step fails before the handover.
void PutBlock(UINT format, const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) throw Exception("Out of memory");
    void* locked = GlobalLock(block);
    if (locked == nullptr) {
        GlobalFree(block);
        throw Exception("Out of memory");
    }
    std::memcpy(locked, data, size);
    GlobalUnlock(block);
    if (SetClipboardData(format, block) == nullptr) {
        GlobalFree(block);
        throw Exception("Cannot set clipboard data");
    }
}

// Closes the clipboard on every way out of the routine, a failure included.
struct ClipboardCloser {
    ~ClipboardCloser() { CloseClipboard(); }
};

} // namespace

void PutReportOnClipboard(const frame::Report& report, QWidget& owner) {
    // The clipboard is opened for a window: opened for none, EmptyClipboard
    // would leave it without an owner and SetClipboardData would fail.
    const auto window = reinterpret_cast<HWND>(owner.window()->winId());
    if (!OpenClipboard(window)) throw Exception("Cannot open clipboard");
    const ClipboardCloser closer;
    EmptyClipboard();

    std::string text = report.cp1251;
    text.push_back('\0');
    PutBlock(CF_TEXT, text.data(), text.size());

    // A 32-bit locale identifier, little-endian as Windows keeps it.
    const std::uint32_t locale = report.locale;
    PutBlock(CF_LOCALE, &locale, sizeof locale);
}

#else

void PutReportOnClipboard(const frame::Report& report, QWidget&) {
    // Unicode text lets every program paste the Russian correctly, which on
    // Windows the locale tag achieves; the Windows-1251 bytes go beside it
    // for readers that want the program's own code page.
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(report.text.data(), static_cast<qsizetype>(report.text.size())));
    data->setData(QString::fromLatin1(kCp1251TextFormat),
                  QByteArray(report.cp1251.data(), static_cast<qsizetype>(report.cp1251.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

#endif

} // namespace velmor::gui
