// The front end of the two commands on Qt: the file dialogs, the entry
// texts, the information box and the clipboard.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/FrontEnd.h"

class QFileDialog;
class QLineEdit;
class QWidget;

namespace velmor::gui {

class QtFrontEnd : public frame::FrontEnd {
public:
    // window: the window to which the dialogs and boxes are modal; the
    // entries: the Offset and Size boxes. All three must outlive the front
    // end.
    QtFrontEnd(QWidget& window, const QLineEdit& offsetEntry, const QLineEdit& sizeEntry);
    ~QtFrontEnd() override;
    QtFrontEnd(const QtFrontEnd&) = delete;
    QtFrontEnd& operator=(const QtFrontEnd&) = delete;

    std::optional<std::string> ChooseInputFile() override;
    std::optional<std::string> ChooseOutputFile() override;
    std::string OffsetText() override;
    std::string SizeText() override;
    void ClearClipboard() override;
    void CopyToClipboard(const block::Report& report) override;
    void ShowReport(const block::Report& report) override;

    // The two file dialogs. They live as long as the front end, so each keeps
    // its folder and last file name from one command to the next.
    QFileDialog& OpenDialog1() const noexcept { return *openDialog1_; }
    QFileDialog& SaveDialog1() const noexcept { return *saveDialog1_; }

private:
    QWidget& window_;
    const QLineEdit& offsetEntry_;
    const QLineEdit& sizeEntry_;
    std::unique_ptr<QFileDialog> openDialog1_;
    std::unique_ptr<QFileDialog> saveDialog1_;
};

} // namespace velmor::gui
