// Start-up of the window program: the application object, the main window
// and the command frame, which live until the window is closed.
#include <QApplication>
#include <QIcon>
#include <QString>
#include <csignal>

#include "AppInfo.h"
#include "MainWindow.h"
#include "NoSettings.h"
#include "QtFrontEnd.h"
#include "frame/CommandFrame.h"
#include "frame/StandardOutputLines.h"

int main(int argc, char* argv[]) {
#ifndef _WIN32
    // A file size limit (ulimit -f) makes the write that reaches it fail, so
    // that the command takes back what it wrote rather than end the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    // The bit writer's overrun lines go to the console the window was started from.
    velmor::SetOverrunOutput(&velmor::frame::StandardOutput());
    velmor::gui::KeepNoSettings();
    // The display name follows the application name. Set on its own, Qt would
    // add it to the caption of every dialog and box under X11 ("Open — ...").
    QApplication::setApplicationName(QString::fromUtf8(velmor::gui::kAppTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(velmor::gui::kAppVersion));
    QApplication::setDesktopFileName(QStringLiteral("velmor-rle-codec"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmor/velmor-rle-codec.png")));

    velmor::gui::TForm1 Form1;
    velmor::gui::QtFrontEnd frontEnd(Form1, *Form1.offsetEntry, *Form1.sizeEntry);
    velmor::frame::TCommandFrame commands(frontEnd);
    Form1.SetCommandFrame(commands);

    Form1.show();
    return QApplication::exec();
}
