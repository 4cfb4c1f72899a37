// The error box: every button shows a command's failure in it, with the full
// stop rule, and the window carries on.
#include <new>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "velmor/Errors.h"

namespace velmor::gui::test {
namespace {

using ErrorBox = WindowTest;

TEST_F(ErrorBox, ShowsWhatEscapesAnyButtonsCommandAndTheWindowCarriesOn) {
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(EReadError("Stream read error")), "Stream read error."},
        {std::make_exception_ptr(EAccessViolation(std::string(kOverrunMessage))),
         "Ошибка! Попытка записи вне границы массива."},
        {std::make_exception_ptr(EConvertError("'zz' is not a valid integer value")),
         "'zz' is not a valid integer value."},
        {std::make_exception_ptr(Exception(ErrorCode::Internal, "Размер архива")), "Размер архива."},
        {std::make_exception_ptr(Exception(ErrorCode::Internal, "")), ""},
        {std::make_exception_ptr(Exception(ErrorCode::Internal, "ends in a quote \"")), "ends in a quote \""},
        // No text of the C++ library reaches the box.
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
        {std::make_exception_ptr(std::length_error("vector::_M_default_append")), "Out of memory."},
        {std::make_exception_ptr(std::runtime_error("basic_string::_M_create")), "Internal error."},
    };
    QPushButton* const buttons[] = {form.dataCompress, form.dataDecompress, form.mapCompress,
                                    form.mapDecompress};
    int i = 0;
    for (const auto& [error, shown] : cases) {
        QPushButton* button = buttons[i++ % 4];
        SCOPED_TRACE(button->objectName().toStdString() + ": " + shown);
        frontEnd.inputs = {ScriptedFrontEnd::Throw(error)};
        BoxSeen box;
        modals->ExpectMessageBox(box);
        Click(button);
        EXPECT_EQ(box.title, "VELMOR RLE CODEC");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_TRUE(box.hasOk);
        EXPECT_EQ(box.text.toStdString(), shown);
    }
}

TEST_F(ErrorBox, AFailedCommandLeavesTheWindowWorking) {
    const QString packed = files.Write("packed", {0x00, 0x41});
    form.offsetEntry->setText("zz");
    frontEnd.inputs = {ScriptedFrontEnd::File(packed)};
    BoxSeen error;
    modals->ExpectMessageBox(error);
    Click(form.dataDecompress);
    EXPECT_EQ(error.text.toStdString(), "'zz' is not a valid integer value.");
    EXPECT_FALSE(files.Exists("out"));

    form.offsetEntry->setText("$0");
    frontEnd.inputs = {ScriptedFrontEnd::File(packed)};
    frontEnd.outputs = {ScriptedFrontEnd::File(files.Path("out"))};
    BoxSeen report;
    modals->ExpectMessageBox(report);
    Click(form.dataDecompress);
    EXPECT_EQ(report.title, "Information");
    EXPECT_EQ(files.Read("out"), Bytes{0x41});
}

} // namespace
} // namespace velmor::gui::test
