#include "QtFrontEnd.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "ReportClipboard.h"

namespace velmor::gui {

namespace {

// A file dialog with the platform's defaults: no title of its own, no
// filter, no default extension. Neither dialog insists that the file exists,
// and the save dialog does not ask before a file is overwritten.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget& window, QFileDialog::AcceptMode mode) {
    auto dialog = std::make_unique<QFileDialog>(&window);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

std::optional<std::string> AskForFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(files.front()).toStdString();
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtFrontEnd::QtFrontEnd(QWidget& window, const QLineEdit& offsetEntry, const QLineEdit& sizeEntry)
    : window_(window), offsetEntry_(offsetEntry), sizeEntry_(sizeEntry),
      openDialog1_(MakeFileDialog(window, QFileDialog::AcceptOpen)),
      saveDialog1_(MakeFileDialog(window, QFileDialog::AcceptSave)) {}

QtFrontEnd::~QtFrontEnd() = default;

std::optional<std::string> QtFrontEnd::ChooseInputFile() { return AskForFile(*openDialog1_); }

std::optional<std::string> QtFrontEnd::ChooseOutputFile() { return AskForFile(*saveDialog1_); }

std::string QtFrontEnd::OffsetText() { return offsetEntry_.text().toStdString(); }

std::string QtFrontEnd::SizeText() { return sizeEntry_.text().toStdString(); }

void QtFrontEnd::ClearClipboard() { gui::ClearClipboard(); }

void QtFrontEnd::CopyToClipboard(const block::Report& report) { PutReportOnClipboard(report, window_); }

void QtFrontEnd::ShowReport(const block::Report& report) {
    // The box shows the report's two lines; its CR LF becomes the line break
    // of a plain-text label.
    QString text = FromUtf8(report.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velmor::gui
