#include "ErrorBox.h"

#include <QMessageBox>
#include <QString>

#include <string>

#include "AppInfo.h"
#include "block/ErrorText.h"

namespace velmor::gui {

void ShowErrorBox(QWidget* parent, std::string_view message) {
    const std::string text = block::ShownErrorMessage(message);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velmor::gui
