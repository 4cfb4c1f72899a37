// The window as built: every control's class, place, size, text and font,
// the Tab order, and the command and group that each button runs, over the
// real command frame and real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteBuilders.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "ScriptedFrontEnd.h"
#include "TempDir.h"
#include "frame/CommandFrame.h"

namespace velmor::win32 {
namespace {

using velmor::testing::ScriptedFrontEnd;
using velmor::testing::TempDir;

std::wstring Text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// A control's rectangle in the client coordinates of the window.
RECT PlaceIn(HWND form, HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The face that the system actually gives font.
std::wstring ActualFace(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    const HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return face;
}

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : form(GetModuleHandleW(nullptr)), commands(frontEnd) { form.SetCommandFrame(commands); }

    TForm1 form;
    ScriptedFrontEnd frontEnd;
    frame::TCommandFrame commands;
};

using WindowLayout = WindowTest;

TEST_F(WindowLayout, OuterRectangleAndFrameAsDesigned) {
    RECT outer;
    GetWindowRect(form.Handle(), &outer);
    EXPECT_EQ(outer.left, 252);
    EXPECT_EQ(outer.top, 164);
    EXPECT_EQ(outer.right - outer.left, 327);
    EXPECT_EQ(outer.bottom - outer.top, 480);
    EXPECT_EQ(Text(form.Handle()), L"VELMOR RLE CODEC");
    const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
    for (const LONG part : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
        EXPECT_EQ(style & part, part);
    EXPECT_EQ(GetMenu(form.Handle()), nullptr);
}

TEST_F(WindowLayout, ControlsStandAtTheirPlacesWithTheirTexts) {
    struct Design {
        HWND control;
        const wchar_t* className;
        RECT place; // in the window's client area
        const wchar_t* text;
    };
    // A button's place is its group's place plus its own inside the group.
    const Design designs[] = {
        {form.offsetEntry, L"Edit", {72, 32, 72 + 121, 32 + 21}, L"$0"},
        {form.dataGroup, L"Button", {32, 112, 32 + 185, 112 + 89}, L"Work with Data"},
        {form.dataCompress, L"Button", {72, 128, 72 + 113, 128 + 25}, L"Compress"},
        {form.dataDecompress, L"Button", {72, 160, 72 + 113, 160 + 25}, L"Decompress"},
        {form.sizeEntry, L"Edit", {72, 64, 72 + 121, 64 + 21}, L"$1"},
        {form.mapGroup, L"Button", {32, 216, 32 + 185, 216 + 89}, L"Work with Map"},
        {form.mapCompress, L"Button", {72, 232, 72 + 113, 232 + 25}, L"Compress"},
        {form.mapDecompress, L"Button", {72, 264, 72 + 113, 264 + 25}, L"Decompress"},
    };
    for (const Design& design : designs) {
        SCOPED_TRACE(GetDlgCtrlID(design.control));
        EXPECT_EQ(_wcsicmp(ClassOf(design.control).c_str(), design.className), 0);
        const RECT place = PlaceIn(form.Handle(), design.control);
        EXPECT_EQ(place.left, design.place.left);
        EXPECT_EQ(place.top, design.place.top);
        EXPECT_EQ(place.right, design.place.right);
        EXPECT_EQ(place.bottom, design.place.bottom);
        EXPECT_EQ(Text(design.control), design.text);
    }
}

TEST_F(WindowLayout, LabelsSizeThemselvesToTheirCaptionsInTheDesignFont) {
    for (HWND control :
         {form.offsetLabel, form.sizeLabel, form.offsetEntry, form.dataCompress, form.mapGroup}) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW design{};
        GetObjectW(font, sizeof design, &design);
        EXPECT_STREQ(design.lfFaceName, L"MS Sans Serif");
        EXPECT_EQ(design.lfHeight, -11);
    }
    EXPECT_EQ(Text(form.offsetLabel), L"Offset:");
    EXPECT_EQ(Text(form.sizeLabel), L"Size:");
    const RECT offset = PlaceIn(form.Handle(), form.offsetLabel);
    const RECT size = PlaceIn(form.Handle(), form.sizeLabel);
    EXPECT_EQ(offset.left, 32);
    EXPECT_EQ(offset.top, 40);
    EXPECT_EQ(size.left, 32);
    EXPECT_EQ(size.top, 72);
    // The design's sizes come from "MS Sans Serif" itself; where the system
    // has another face, the labels only need to hold their captions.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(form.offsetLabel, WM_GETFONT, 0, 0));
    if (ActualFace(form.offsetLabel, font) == L"MS Sans Serif") {
        EXPECT_EQ(offset.right - offset.left, 31);
        EXPECT_EQ(offset.bottom - offset.top, 13);
        EXPECT_EQ(size.right - size.left, 23);
        EXPECT_EQ(size.bottom - size.top, 13);
    } else {
        EXPECT_GT(offset.right - offset.left, size.right - size.left);
    }
}

TEST_F(WindowLayout, TabRunsThroughEntriesAndButtonsInDesignOrder) {
    const std::vector<HWND> order = {form.offsetEntry, form.dataCompress, form.dataDecompress,
                                     form.sizeEntry,   form.mapCompress,  form.mapDecompress};
    HWND control = form.offsetEntry;
    for (std::size_t i = 1; i <= order.size(); ++i) {
        control = GetNextDlgTabItem(form.Handle(), control, FALSE);
        EXPECT_EQ(control, order[i % order.size()]) << "step " << i;
    }
}

TEST_F(WindowLayout, EntriesTakeLongTexts) {
    for (HWND entry : {form.offsetEntry, form.sizeEntry})
        EXPECT_GE(static_cast<unsigned long>(SendMessageW(entry, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEUL);
}

using Buttons = WindowTest;

MSG KeyDown(HWND target, WPARAM key) {
    MSG msg{};
    msg.hwnd = target;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    return msg;
}

// Each button with a one-byte input, Size $1 and no output chosen: the data
// group runs its command to the end, the map group refuses the short input or
// Size in the error box, and the window carries on.
TEST_F(Buttons, EachRunsItsCommandForItsGroup) {
    TempDir dir;
    const std::string input = dir.File("in.bin");
    velmor::testing::WriteFile(input, {0x00, 0x41});
    struct Case {
        HWND button;
        std::vector<std::string> calls;
        std::wstring errorBox;
    };
    const std::vector<Case> cases = {
        {form.dataCompress, {"ChooseInputFile", "ChooseOutputFile"}, L""},
        {form.dataDecompress,
         {"ChooseInputFile", "OffsetText", "SizeText", "ChooseOutputFile", "ClearClipboard",
          "CopyToClipboard", "ShowReport"},
         L""},
        {form.mapCompress, {"ChooseInputFile"}, L"Файл карты должен содержать не меньше 2240 байт."},
        {form.mapDecompress,
         {"ChooseInputFile", "OffsetText", "SizeText"},
         L"Размер карты должен быть не меньше 2240 байт."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GetDlgCtrlID(c.button));
        frontEnd.calls.clear();
        frontEnd.input = input;
        frontEnd.output.reset();
        MessageBoxCloser closer(L"VELMOR RLE CODEC");
        SendMessageW(c.button, BM_CLICK, 0, 0);
        EXPECT_EQ(closer.Text(), c.errorBox);
        EXPECT_EQ(frontEnd.calls, c.calls);
    }
}

TEST_F(Buttons, EnterOnAFocusedButtonClicksIt) {
    frontEnd.input.reset(); // the command ends when the open question is cancelled
    for (HWND button : {form.dataCompress, form.dataDecompress, form.mapCompress, form.mapDecompress}) {
        frontEnd.calls.clear();
        MSG enter = KeyDown(button, VK_RETURN);
        EXPECT_TRUE(form.PreTranslateMessage(enter));
        EXPECT_EQ(frontEnd.calls, std::vector<std::string>{"ChooseInputFile"});
    }
    // In an entry, Enter runs nothing.
    frontEnd.calls.clear();
    MSG enter = KeyDown(form.offsetEntry, VK_RETURN);
    form.PreTranslateMessage(enter);
    EXPECT_TRUE(frontEnd.calls.empty());
}

// While the window is active the thread types in US English; as it loses
// activation the user's layout comes back, unless the user chose another one
// in the window.
TEST_F(WindowTest, ActiveWindowTypesInUsEnglishAndGivesTheUsersLayoutBack) {
    const HKL us = LoadKeyboardLayoutW(L"00000409", 0);
    const HKL russian = LoadKeyboardLayoutW(L"00000419", 0);
    const HKL german = LoadKeyboardLayoutW(L"00000407", 0);
    ASSERT_NE(us, nullptr);
    if (russian == nullptr || german == nullptr || russian == us)
        GTEST_SKIP() << "the system offers no layouts besides US English (wine offers only the X "
                        "display's)";
    HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* name;
        HKL chosenInTheWindow; // none: the user changes nothing
        HKL afterwards;
    };
    const std::vector<Case> cases = {
        {"UsersLayoutComesBack", nullptr, russian},
        {"LayoutChosenInTheWindowStays", german, german},
    };
    form.Show(SW_SHOWNORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(other);
        ActivateKeyboardLayout(russian, 0);
        ASSERT_EQ(GetKeyboardLayout(0), russian);
        SetActiveWindow(form.Handle());
        EXPECT_EQ(GetKeyboardLayout(0), us);
        if (c.chosenInTheWindow != nullptr) ActivateKeyboardLayout(c.chosenInTheWindow, 0);
        SetActiveWindow(other);
        EXPECT_EQ(GetKeyboardLayout(0), c.afterwards);
    }
    DestroyWindow(other);
}

} // namespace
} // namespace velmor::win32
