// The four buttons on real files: the command and group that each one runs,
// the report in its box and on the clipboard, and the real file dialogs.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ByteBuilders.h"
#include "GuiTestSupport.h"
#include "velmor/Cp1251.h"

namespace velmor::gui::test {
namespace {

using Buttons = WindowTest;
using Report = WindowTest;
using RealDialogs = RealDialogTest;

constexpr auto File = ScriptedFrontEnd::File;
constexpr auto Cancel = ScriptedFrontEnd::Cancel;

// A map grid stored row by row whose cell in row r and column c holds 40r + c.
Bytes RowOrderGrid() {
    return velmor::testing::Grid([](int r, int c) { return 40 * r + c; });
}

TEST_F(Buttons, DataGroupPacksAndUnpacksBytePackets) {
    frontEnd.inputs = {File(files.Write("in", {0x41, 0x42}))};
    frontEnd.outputs = {File(files.Path("packed"))};
    Click(form.dataCompress);
    EXPECT_EQ(files.Read("packed"), (Bytes{0x01, 0x41, 0x42}));

    form.sizeEntry->setText("$2");
    frontEnd.inputs = {File(files.Path("packed"))};
    frontEnd.outputs = {File(files.Path("unpacked"))};
    BoxSeen report;
    modals->ExpectMessageBox(report);
    Click(form.dataDecompress);
    EXPECT_EQ(files.Read("unpacked"), (Bytes{0x41, 0x42}));
    EXPECT_EQ(report.title, "Information");
}

TEST_F(Buttons, EnterReturnAndSpaceClickTheFocusedButton) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (QPushButton* button :
         {form.dataCompress, form.dataDecompress, form.mapCompress, form.mapDecompress}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            SCOPED_TRACE(button->objectName().toStdString() + " key " + std::to_string(key));
            button->setFocus();
            // Every command asks for its input first; cancelling ends it.
            frontEnd.inputs = {Cancel()};
            QTest::keyClick(button, key);
            EXPECT_TRUE(frontEnd.inputs.empty()) << "the button was not clicked";
        }
    }
    // Enter in an entry runs no command (the script fails on a question it does not expect).
    form.offsetEntry->setFocus();
    QTest::keyClick(form.offsetEntry, Qt::Key_Return);
}

TEST_F(Buttons, MapGroupPacksColumnByColumnAndRestoresTheGrid) {
    const Bytes grid = RowOrderGrid();
    frontEnd.inputs = {File(files.Write("map", grid))};
    frontEnd.outputs = {File(files.Path("packed"))};
    Click(form.mapCompress);
    // Column by column the cells differ by 40: a 2-bit code for each column's
    // top cell and 16-bit literals for the rest make 2,170 bytes (byte packets
    // would take 2,258).
    EXPECT_EQ(files.Read("packed").size(), 2170U);

    form.sizeEntry->setText("$8C0");
    frontEnd.inputs = {File(files.Path("packed"))};
    frontEnd.outputs = {File(files.Path("unpacked"))};
    BoxSeen report;
    modals->ExpectMessageBox(report);
    Click(form.mapDecompress);
    EXPECT_EQ(files.Read("unpacked"), grid);
    EXPECT_TRUE(report.text.startsWith(QString::fromUtf8("Размер архива - 2170 байт\n")))
        << report.text.toStdString();
}

TEST_F(Report, ShowsInAnInformationBoxWithOneOkButton) {
    // With the entries at their starting values, $0 and $1, one byte is
    // unpacked from a block at the start of the file.
    frontEnd.inputs = {File(files.Write("packed", {0x00, 0x41, 0x99}))};
    frontEnd.outputs = {File(files.Path("out"))};
    BoxSeen box;
    modals->ExpectMessageBox(box);
    Click(form.dataDecompress);

    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.buttonCount, 1);
    EXPECT_TRUE(box.hasOk);
    EXPECT_EQ(box.text.toStdString(),
              "Размер архива - 2 байт\nАрхив находятся в интервале - $000000 - $000001");
    EXPECT_EQ(files.Read("out"), Bytes{0x41});
}

TEST_F(Report, ReplacesTheClipboardWithItsTextAndItsWindows1251Bytes) {
    auto* earlier = new QMimeData;
    earlier->setHtml(QStringLiteral("<b>earlier</b>"));
    earlier->setData(QStringLiteral("application/x-earlier"), "x");
    QGuiApplication::clipboard()->setMimeData(earlier);

    Bytes file(0x1F0, 0xEE);
    file.insert(file.end(), {0x00, 0x41});
    form.offsetEntry->setText("$1F0");
    frontEnd.inputs = {File(files.Write("packed", file))};
    frontEnd.outputs = {Cancel()}; // the report comes also without an output
    BoxSeen box;
    modals->ExpectMessageBox(box);
    Click(form.dataDecompress);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QStringList formats = data->formats();
    formats.sort();
    EXPECT_EQ(formats, QStringList({"text/plain", "text/plain;charset=windows-1251"}));

    const std::string text = "Размер архива - 2 байт\r\nАрхив находятся в интервале - $0001F0 - $0001F1";
    EXPECT_EQ(data->text().toStdString(), text);
    const QByteArray cp1251 = data->data(QStringLiteral("text/plain;charset=windows-1251"));
    EXPECT_EQ(cp1251.toStdString(), Utf8ToCp1251(text));
    // "Размер " takes one byte a letter in Windows-1251.
    EXPECT_TRUE(cp1251.startsWith("\xD0\xE0\xE7\xEC\xE5\xF0 ")) << cp1251.toHex().toStdString();
}

TEST_F(RealDialogs, DecompressAppendsToAFileChosenInTheSaveDialogWithoutAsking) {
    const QString input = files.Write("packed", {0x00, 0x41});
    const QString output = files.Write("existing", {0x58, 0x59});
    modals->ExpectFileDialog(input, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
        EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
    });
    modals->ExpectFileDialog(output, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
    });
    BoxSeen box;
    modals->ExpectMessageBox(box);
    Click(form.dataDecompress);

    EXPECT_EQ(files.Read("existing"), (Bytes{0x58, 0x59, 0x41}));
    EXPECT_EQ(box.title, "Information");
}

TEST_F(RealDialogs, OpenDialogTakesAMissingFileAndTheCommandFailsOnIt) {
    const QString missing = files.Path("missing.bin");
    modals->ExpectFileDialog(missing);
    BoxSeen error;
    modals->ExpectMessageBox(error);
    Click(form.dataCompress);

    EXPECT_EQ(error.title, "VELMOR RLE CODEC");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_TRUE(error.text.startsWith("Cannot open file \"" + missing + "\". ")) << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith(QLatin1Char('.'))) << error.text.toStdString();
}

} // namespace
} // namespace velmor::gui::test
