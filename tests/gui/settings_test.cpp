// The window keeps no settings: started and closed with its file dialogs
// used, it reads nothing from the user's settings and leaves nothing in the
// user's folders. A program of its own, since the settings' places are fixed
// the first time a process looks for them, and here the user's home and
// configuration folder must be temporary ones before that.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include <gtest/gtest.h>

#include "MainWindow.h"
#include "NoSettings.h"
#include "QtFrontEnd.h"
#include "frame/CommandFrame.h"

namespace velmor::gui::test {
namespace {

QTemporaryDir* home = nullptr;

QString ConfigFolder() { return home->filePath(QStringLiteral("config")); }

// What another Qt program left in the shared settings: its last folder,
// its history and its view (a list, where a new dialog shows details).
std::string OtherProgramsSettings(const QString& lastFolder) {
    const std::string url = "file://" + lastFolder.toStdString();
    return "[FileDialog]\nhistory=" + url + "\nlastVisited=" + url + "\nviewMode=List\n";
}

QStringList EverythingIn(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Opens dialog and closes it again, as a user who cancels it.
void OpenAndCancel(QFileDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    dialog.exec();
}

TEST(Settings, NoneAreReadAndNoneAreWritten) {
    const QString otherFolder = home->filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    const QString shared = ConfigFolder() + QStringLiteral("/QtProject.conf");
    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(OtherProgramsSettings(otherFolder)));
    file.close();
    const QStringList before = EverythingIn(home->path());

    {
        TForm1 form;
        QtFrontEnd frontEnd(form, *form.offsetEntry, *form.sizeEntry);
        frame::TCommandFrame commands(frontEnd);
        form.SetCommandFrame(commands);
        form.show();
        for (QFileDialog* dialog : {&frontEnd.OpenDialog1(), &frontEnd.SaveDialog1()}) {
            // Nothing of the other program's reaches the dialog.
            EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
            EXPECT_NE(QDir(dialog->directory()).canonicalPath(), QDir(otherFolder).canonicalPath());
            EXPECT_FALSE(dialog->history().contains(otherFolder));
            OpenAndCancel(*dialog);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(EverythingIn(home->path()), before);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), OtherProgramsSettings(otherFolder));
}

} // namespace
} // namespace velmor::gui::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's folders are temporary ones, set before anything looks for them.
    QTemporaryDir tempHome;
    velmor::gui::test::home = &tempHome;
    qputenv("HOME", tempHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", velmor::gui::test::ConfigFolder().toUtf8());
    QDir().mkpath(velmor::gui::test::ConfigFolder());

    QApplication app(argc, argv);
    velmor::gui::KeepNoSettings();
    return RUN_ALL_TESTS();
}
