#include "ErrorBox.h"

#include <QMessageBox>
#include <QString>

#include "AppInfo.h"

namespace velmor::gui {

std::string WithFullStop(std::string_view message) {
    std::string text(message);
    if (text.empty()) return text;
    // The last character of UTF-8 text is an ASCII byte or ends in a byte of
    // 80 or above; every character of more than one byte sorts after ".", so
    // comparing the last byte as unsigned compares the last code point.
    const auto last = static_cast<unsigned char>(text.back());
    if (last > static_cast<unsigned char>('.')) text += '.';
    return text;
}

void ShowErrorBox(QWidget *parent, std::string_view message) {
    const std::string text = WithFullStop(message);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velmor::gui
