// The main window TForm1: two entries, Offset and Size, and two groups of two
// buttons that run the commands of the command frame. The window only wires
// its controls to the frame; the commands themselves live in the frame.
#pragma once

#include <QWidget>

#include "frame/CommandFrame.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMoveEvent;
class QPushButton;
class QResizeEvent;
class QShowEvent;

namespace velmor::gui {

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The window's outer rectangle (its frame included, where the system
    // draws one) as designed: it is not centred.
    static constexpr QRect kOuterGeometry{252, 164, 327, 480};

    explicit TForm1(QWidget* parent = nullptr);

    // The frame whose commands the buttons run; it must outlive the window.
    void SetCommandFrame(frame::TCommandFrame& commands) noexcept { commands_ = &commands; }

    // The controls, named after what they do, in the order the window creates
    // them; the window owns them. Their object names are the design names
    // (Label2, eAddress, Button3, ...).
    QLabel* offsetLabel;
    QLabel* sizeLabel;
    QLineEdit* offsetEntry;
    QGroupBox* dataGroup;
    QPushButton* dataCompress;
    QPushButton* dataDecompress;
    QLineEdit* sizeEntry;
    QGroupBox* mapGroup;
    QPushButton* mapCompress;
    QPushButton* mapDecompress;

    // Decompress, run by both "Decompress" buttons: the map group for
    // mapDecompress, the data group otherwise. Failures propagate.
    void DecompressClick(QObject* Sender);
    // Compress, run by both "Compress" buttons: the map group for mapCompress,
    // the data group otherwise. Failures propagate.
    void CompressClick(QObject* Sender);
    // Runs once all controls exist: asks for Latin input in the entries.
    void PrepareKeyboardInput();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    frame::TCommandFrame& Commands() const;
    // Runs a click's handler; an exception that escapes it is shown in the
    // error box, and the window carries on.
    template <typename Handler> void RunClick(Handler handler);
    // Once the system's frame is known, shrinks the client area by it so that
    // the outer size stays as designed.
    void FitOuterGeometry();

    frame::TCommandFrame* commands_ = nullptr;
    bool outerGeometryFitted_ = false;
};

} // namespace velmor::gui
