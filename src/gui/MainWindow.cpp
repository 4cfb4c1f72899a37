#include "MainWindow.h"

#include <exception>
#include <limits>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AppInfo.h"
#include "ErrorBox.h"
#include "LatinInput.h"
#include "block/ErrorText.h"
#include "velmor/Errors.h"

namespace velmor::gui {

namespace {

// The window's font as designed, 8 points of "MS Sans Serif", where that
// family is installed; otherwise the platform's default UI family, still at
// 8 points, since the fixed positions of the controls are laid out for text
// of that size. Only a family of that exact name counts, not a substitute the
// system offers.
void ApplyDesignFont(QWidget& window) {
    const QString family = QStringLiteral("MS Sans Serif");
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        window.setFont(QFont(family, 8));
        return;
    }
    QFont font = QApplication::font();
    font.setPointSize(8);
    window.setFont(font);
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels size themselves to their captions.
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* MakeEntry(QWidget* parent, const char* name, int left, int top, const char* text) {
    auto* entry = new QLineEdit(QString::fromUtf8(text), parent);
    entry->setObjectName(QString::fromLatin1(name));
    entry->setGeometry(left, top, 121, 21);
    // The entries take any text of any length; the command reads it as typed.
    entry->setMaxLength(std::numeric_limits<int>::max());
    return entry;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, int top, const char* caption) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(32, top, 185, 89);
    // The buttons stand 16 pixels below the group's top, inside a frame whose
    // line runs through the middle of the caption, as Windows draws it. Qt's
    // own styles draw the frame below the caption, across the upper button,
    // so the frame is drawn the Windows way here.
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0 2px; }"));
    return group;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int top, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(40, top, 113, 25);
    // Enter and Return click the focused button, as Space does. Qt's own rule
    // has them click only buttons of dialogs.
    button->setAutoDefault(true);
    return button;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), offsetLabel(MakeLabel(this, "Label2", 32, 40, "Offset:")),
      sizeLabel(MakeLabel(this, "Label1", 32, 72, "Size:")),
      offsetEntry(MakeEntry(this, "eAddress", 72, 32, "$0")),
      dataGroup(MakeGroup(this, "GroupBox1", 112, "Work with Data")),
      dataCompress(MakeButton(dataGroup, "Button3", 16, "Compress")),
      dataDecompress(MakeButton(dataGroup, "Button4", 48, "Decompress")),
      sizeEntry(MakeEntry(this, "input_size", 72, 64, "$1")),
      mapGroup(MakeGroup(this, "GroupBox2", 216, "Work with Map")),
      mapCompress(MakeButton(mapGroup, "Button1", 16, "Compress")),
      mapDecompress(MakeButton(mapGroup, "Button2", 48, "Decompress")) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    ApplyDesignFont(*this);
    // The labels size themselves to their captions in the window's font.
    offsetLabel->adjustSize();
    sizeLabel->adjustSize();

    // No layout: the controls keep their places when the window is resized.
    move(kOuterGeometry.topLeft());
    resize(kOuterGeometry.size());

    setTabOrder(offsetEntry, dataCompress);
    setTabOrder(dataCompress, dataDecompress);
    setTabOrder(dataDecompress, sizeEntry);
    setTabOrder(sizeEntry, mapCompress);
    setTabOrder(mapCompress, mapDecompress);

    connect(dataCompress, &QPushButton::clicked, this,
            [this] { RunClick([this] { CompressClick(dataCompress); }); });
    connect(mapCompress, &QPushButton::clicked, this,
            [this] { RunClick([this] { CompressClick(mapCompress); }); });
    connect(dataDecompress, &QPushButton::clicked, this,
            [this] { RunClick([this] { DecompressClick(dataDecompress); }); });
    connect(mapDecompress, &QPushButton::clicked, this,
            [this] { RunClick([this] { DecompressClick(mapDecompress); }); });

    PrepareKeyboardInput();
}

void TForm1::DecompressClick(QObject* Sender) {
    Commands().Decompress(Sender == mapDecompress ? block::Kind::Map : block::Kind::Data);
}

void TForm1::CompressClick(QObject* Sender) {
    Commands().Compress(Sender == mapCompress ? block::Kind::Map : block::Kind::Data);
}

void TForm1::PrepareKeyboardInput() { RequestLatinInput(*offsetEntry, *sizeEntry); }

frame::TCommandFrame& TForm1::Commands() const {
    if (commands_ == nullptr)
        throw Exception(ErrorCode::Internal, "No command frame is attached to the window");
    return *commands_;
}

template <typename Handler> void TForm1::RunClick(Handler handler) {
    // The counterpart of a message loop's default exception handler: the
    // message goes to the error box and the window goes on taking clicks.
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(this, block::FailureMessage(error));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOuterGeometry();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOuterGeometry();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitOuterGeometry();
}

void TForm1::FitOuterGeometry() {
    // Qt sizes a window by its client area and learns the frame only once the
    // system has drawn one (at once on Windows, later under an X11 window
    // manager, never where there is none). The first time a frame shows, the
    // client area is shrunk by it, once; later resizes are the user's.
    if (outerGeometryFitted_ || !isWindow() || !isVisible()) return;
    const QSize frameExtra = frameGeometry().size() - size();
    if (frameExtra.isNull()) return;
    outerGeometryFitted_ = true;
    resize(kOuterGeometry.size() - frameExtra);
    move(kOuterGeometry.topLeft());
}

} // namespace velmor::gui
