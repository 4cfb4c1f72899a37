// The window as it opens: geometry, captions, starting texts, tab order and
// what resizing leaves in place.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "AppInfo.h"
#include "GuiTestSupport.h"

namespace velmor::gui::test {
namespace {

using WindowLayout = WindowTest;

struct ControlCase {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;
};

// Every control that has a fixed size, at its place relative to its parent.
const ControlCase kControls[] = {
    {"eAddress", "Form1", {72, 32, 121, 21}, "$0"},
    {"input_size", "Form1", {72, 64, 121, 21}, "$1"},
    {"GroupBox1", "Form1", {32, 112, 185, 89}, "Work with Data"},
    {"Button3", "GroupBox1", {40, 16, 113, 25}, "Compress"},
    {"Button4", "GroupBox1", {40, 48, 113, 25}, "Decompress"},
    {"GroupBox2", "Form1", {32, 216, 185, 89}, "Work with Map"},
    {"Button1", "GroupBox2", {40, 16, 113, 25}, "Compress"},
    {"Button2", "GroupBox2", {40, 48, 113, 25}, "Decompress"},
};

QString CaptionOf(const QWidget& widget) {
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    return {};
}

void ExpectControlsInPlace(const TForm1& form) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent);
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_EQ(CaptionOf(*widget).toStdString(), c.caption);
    }
    // The labels stand at their places and size themselves to their captions.
    for (auto [label, pos, caption] : {std::tuple{form.offsetLabel, QPoint(32, 40), "Offset:"},
                                       std::tuple{form.sizeLabel, QPoint(32, 72), "Size:"}}) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(label->pos(), pos);
        EXPECT_EQ(label->text().toStdString(), caption);
        EXPECT_EQ(label->size(), label->sizeHint());
    }
}

TEST_F(WindowLayout, OpensAtItsDesignedPlaceWithItsControls) {
    EXPECT_EQ(form.windowTitle().toStdString(), kAppTitle);
    // The outer rectangle, frame included where the platform reports one.
    EXPECT_EQ(form.frameGeometry(), QRect(252, 164, 327, 480));
    ExpectControlsInPlace(form);
}

TEST_F(WindowLayout, DesignNamesAreTheControlsTheWindowHolds) {
    const std::pair<QWidget*, const char*> fields[] = {
        {form.offsetLabel, "Label2"},   {form.sizeLabel, "Label1"},     {form.offsetEntry, "eAddress"},
        {form.dataGroup, "GroupBox1"},  {form.dataCompress, "Button3"}, {form.dataDecompress, "Button4"},
        {form.sizeEntry, "input_size"}, {form.mapGroup, "GroupBox2"},   {form.mapCompress, "Button1"},
        {form.mapDecompress, "Button2"}};
    for (auto [widget, name] : fields)
        EXPECT_EQ(widget->objectName().toStdString(), name);
}

TEST_F(WindowLayout, TabRunsThroughEntriesAndButtonsInDesignOrder) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.offsetEntry->setFocus();
    const std::vector<QWidget*> expected = {form.dataCompress, form.dataDecompress, form.sizeEntry,
                                            form.mapCompress,  form.mapDecompress,  form.offsetEntry};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next)
            << "focus on " << QApplication::focusWidget()->objectName().toStdString() << ", expected "
            << next->objectName().toStdString();
    }
}

TEST_F(WindowLayout, ResizingKeepsControlsInPlace) {
    EXPECT_NE(form.minimumSize(), form.maximumSize()) << "the window must be resizable";
    for (const QSize size : {QSize(640, 700), QSize(200, 150)}) {
        form.resize(size);
        EXPECT_EQ(form.size(), size);
        ExpectControlsInPlace(form);
    }
}

TEST_F(WindowLayout, EntriesAskForLatinInput) {
    for (const QLineEdit* entry : {form.offsetEntry, form.sizeEntry}) {
        EXPECT_TRUE(entry->inputMethodHints().testFlag(Qt::ImhLatinOnly));
        EXPECT_TRUE(entry->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    }
}

TEST_F(WindowLayout, EntriesTakeLongTexts) {
    const QString longText(100'000, QLatin1Char('7'));
    form.offsetEntry->setText(longText);
    EXPECT_EQ(form.offsetEntry->text().size(), longText.size());
}

} // namespace
} // namespace velmor::gui::test
