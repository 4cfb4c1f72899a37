// What the window tests share: files in a temporary folder, a front end whose
// file questions are scripted, and a driver that answers the modal dialogs
// and boxes that a click opens.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "MainWindow.h"
#include "QtFrontEnd.h"
#include "frame/CommandFrame.h"

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmor::gui::test {

using Bytes = std::vector<std::uint8_t>;

class TempFiles {
public:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Write(const QString& name, const Bytes& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return file.fileName();
    }

    Bytes Read(const QString& name) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = file.readAll();
        return Bytes(data.begin(), data.end());
    }

    bool Exists(const QString& name) const { return QFile::exists(Path(name)); }

private:
    QTemporaryDir dir_;
};

// The Qt front end with its two file questions answered from a script, in
// order; everything else (entries, clipboard, report box) is the real one.
class ScriptedFrontEnd : public QtFrontEnd {
public:
    using Answer = std::function<std::optional<std::string>()>;

    using QtFrontEnd::QtFrontEnd;

    static Answer File(const QString& path) {
        return [path] { return std::optional<std::string>(path.toStdString()); };
    }
    static Answer Cancel() {
        return [] { return std::optional<std::string>(); };
    }
    static Answer Throw(std::exception_ptr error) {
        return [error]() -> std::optional<std::string> { std::rethrow_exception(error); };
    }

    std::deque<Answer> inputs;
    std::deque<Answer> outputs;

    std::optional<std::string> ChooseInputFile() override { return Next(inputs, "input"); }
    std::optional<std::string> ChooseOutputFile() override { return Next(outputs, "output"); }

private:
    static std::optional<std::string> Next(std::deque<Answer>& answers, const char* what) {
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question for the " << what << " file";
            return std::nullopt;
        }
        const Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer();
    }
};

// What a message box showed before it was closed.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    bool hasOk = false;
};

// Answers the modal widgets that appear while a click runs, one handler per
// widget, in order. It polls from a timer whose context is the window, so it
// never outlives the test. A modal widget that no handler expects is closed
// after a while and reported as a failure, so that a test never hangs.
class ModalDriver : public QObject {
public:
    using Handler = std::function<void(QWidget&)>;

    explicit ModalDriver(QWidget& window) : QObject(&window) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

    void Expect(Handler handler) { handlers_.push_back(std::move(handler)); }

    // A message box, recorded into seen and closed with its OK button.
    void ExpectMessageBox(BoxSeen& seen) {
        Expect([&seen](QWidget& widget) {
            auto* box = qobject_cast<QMessageBox*>(&widget);
            ASSERT_NE(box, nullptr) << "a message box was expected, not " << widget.metaObject()->className();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttonCount = static_cast<int>(box->buttons().size());
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            seen.hasOk = ok != nullptr;
            if (ok != nullptr) ok->click();
        });
    }

    // A file dialog, answered by putting path into its file name box and
    // pressing Return; inspect sees the dialog first.
    void ExpectFileDialog(const QString& path, std::function<void(QFileDialog&)> inspect = {}) {
        Expect([path, inspect](QWidget& widget) {
            auto* dialog = qobject_cast<QFileDialog*>(&widget);
            ASSERT_NE(dialog, nullptr)
                << "a file dialog was expected, not " << widget.metaObject()->className();
            if (inspect) inspect(*dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Set as a whole: typed key by key, the name would open the
            // completer's popup, which then takes the Return.
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }

    bool AllAnswered() const { return handlers_.empty(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            unexpectedSince_.reset();
            return;
        }
        if (!handlers_.empty()) {
            const Handler handler = std::move(handlers_.front());
            handlers_.pop_front();
            handler(*modal);
            // A handler that failed before closing its widget must not hang the test.
            if (modal->isVisible() && QApplication::activeModalWidget() == modal) modal->close();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!unexpectedSince_) unexpectedSince_ = now;
        if (now - *unexpectedSince_ > std::chrono::seconds(3)) {
            ADD_FAILURE() << "unexpected modal " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\"";
            modal->close();
            unexpectedSince_.reset();
        }
    }

    QTimer timer_{this};
    std::deque<Handler> handlers_;
    std::optional<std::chrono::steady_clock::time_point> unexpectedSince_;
};

// A shown window wired to a real command frame over the front end given.
template <typename FrontEndType> class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form.SetCommandFrame(commands);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { EXPECT_TRUE(modals->AllAnswered()) << "a dialog or box did not appear"; }

    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    TForm1 form;
    FrontEndType frontEnd{form, *form.offsetEntry, *form.sizeEntry};
    frame::TCommandFrame commands{frontEnd};
    ModalDriver* modals = new ModalDriver(form);
    TempFiles files;
};

// The file questions scripted; the entries, boxes and clipboard real.
using WindowTest = WindowFixture<ScriptedFrontEnd>;
// Everything real, the file dialogs included.
using RealDialogTest = WindowFixture<QtFrontEnd>;

} // namespace velmor::gui::test
