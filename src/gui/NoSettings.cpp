#include "NoSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

namespace velmor::gui {

void KeepNoSettings() {
    // A folder inside the program's own file: no such folder can exist or be
    // made, so a settings file there is never found and never written, on
    // every platform and whatever rights the user has.
    const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/no-settings");
    // On Windows the native format is the registry, which has no path: the
    // settings that Qt opens in the default format go to INI files instead.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
    }
}

} // namespace velmor::gui
