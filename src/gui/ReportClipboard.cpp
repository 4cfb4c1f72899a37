#include "ReportClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QWidget>

namespace velmor::gui {

void ClearClipboard() { QGuiApplication::clipboard()->clear(); }

void PutReportOnClipboard(const block::Report& report, QWidget&) {
    // Unicode text lets every program paste the Russian correctly, which on
    // Windows the locale tag achieves; the Windows-1251 bytes go beside it
    // for readers that want the program's own code page.
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(report.text.data(), static_cast<qsizetype>(report.text.size())));
    data->setData(QString::fromLatin1(kCp1251TextFormat),
                  QByteArray(report.cp1251.data(), static_cast<qsizetype>(report.cp1251.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace velmor::gui
