// The report on the Windows clipboard: Windows-1251 bytes tagged with the
// Russian locale, which Unicode readers receive as the right text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "ReportClipboard.h"
#include "frame/Report.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::win32 {
namespace {

// A hidden window on whose behalf the tests open the clipboard.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override { DestroyWindow(owner); }

    // The clipboard's data in format, as bytes; empty when it has none.
    std::string Data(UINT format) {
        if (!OpenClipboard(owner)) throw std::runtime_error("clipboard busy");
        std::string bytes;
        if (HANDLE block = GetClipboardData(format)) {
            const auto* data = static_cast<const char*>(GlobalLock(block));
            bytes.assign(data, GlobalSize(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return bytes;
    }

    HWND owner = nullptr;
};

TEST_F(ClipboardTest, UnicodeReadersGetTheReportThroughTheRussianCodePage) {
    const frame::Report report = frame::MakeReport(MakeResultPair(3, 4), 5);
    PutReportOnClipboard(report, owner);

    EXPECT_EQ(Data(CF_TEXT).c_str(), report.cp1251);
    const std::string locale = Data(CF_LOCALE);
    ASSERT_GE(locale.size(), sizeof(std::uint32_t));
    std::uint32_t lcid = 0;
    std::memcpy(&lcid, locale.data(), sizeof lcid);
    EXPECT_EQ(lcid, 1049U);

    const std::string unicode = Data(CF_UNICODETEXT);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(unicode.data())),
              frame::WideFromUtf8(report.text));
}

TEST_F(ClipboardTest, ClearingLeavesNothing) {
    PutReportOnClipboard(frame::MakeReport(MakeResultPair(1, 1), 0), owner);
    ClearClipboard(owner);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_LOCALE));
}

TEST_F(ClipboardTest, ClipboardHeldElsewhereIsRefused) {
    // Another thread holds the clipboard open until told to let it go.
    std::promise<void> opened;
    std::promise<void> release;
    std::thread holder([&] {
        OpenClipboard(nullptr);
        opened.set_value();
        release.get_future().wait();
        CloseClipboard();
    });
    opened.get_future().wait();
    const frame::Report report = frame::MakeReport(MakeResultPair(1, 1), 0);
    for (auto action : {+[](HWND w, const frame::Report&r) { PutReportOnClipboard(r, w); },
                        +[](HWND w, const frame::Report&) { ClearClipboard(w); }}) {
        try {
            action(owner, report);
            ADD_FAILURE() << "the clipboard was opened while another thread held it";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "Cannot open clipboard");
        }
    }
    release.set_value();
    holder.join();
}

} // namespace
} // namespace velmor::win32
