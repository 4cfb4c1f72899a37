// The report on the Windows clipboard: Windows-1251 bytes tagged with the
// Russian locale, which Unicode readers receive as the right text; put there
// in one opening of the clipboard, asked for again while another program
// holds it, and never at the cost of the report box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MessageBoxCloser.h"
#include "ReportClipboard.h"
#include "Win32FrontEnd.h"
#include "block/Report.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::win32 {
namespace {

// Holds the clipboard open from another thread, as a clipboard watcher does:
// for the given time, or until the holder goes.
class ClipboardHolder {
public:
    explicit ClipboardHolder(std::optional<std::chrono::milliseconds> time = std::nullopt) {
        std::future<void> isOpen = opened_.get_future();
        thread_ = std::thread([this, time, released = release_.get_future()] {
            OpenClipboard(nullptr);
            opened_.set_value();
            if (time) {
                released.wait_for(*time);
            } else {
                released.wait();
            }
            CloseClipboard();
        });
        isOpen.wait();
    }
    ~ClipboardHolder() {
        release_.set_value();
        thread_.join();
    }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

private:
    std::promise<void> opened_;
    std::promise<void> release_;
    std::thread thread_;
};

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

    // Puts text on the clipboard in a format of another program's.
    void PutOtherData(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
        std::memcpy(GlobalLock(block), text.data(), text.size());
        GlobalUnlock(block);
        SetClipboardData(otherFormat, block);
        CloseClipboard();
    }

    HWND owner = nullptr;
    const UINT otherFormat = RegisterClipboardFormatW(L"VelmorTestOtherProgram");
    const block::Report report = block::MakeReport(MakeResultPair(3, 4), 5);
};

TEST_F(ClipboardTest, UnicodeReadersGetTheReportThroughTheRussianCodePage) {
    PutOtherData("before");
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
    // What was there before is gone: emptied in the same opening.
    EXPECT_FALSE(IsClipboardFormatAvailable(otherFormat));
}

// Another program holds the clipboard: a short hold is waited out, a long one
// is refused with the window's message, and the clipboard keeps what it had.
TEST_F(ClipboardTest, AClipboardHeldElsewhereIsAskedForAgainThenRefused) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> hold;
        ClipboardRetry retry;
        bool put;
    };
    const std::vector<Case> cases = {
        {"ReleasedWhileAskingAgain", std::chrono::milliseconds(100), ClipboardRetry{200, 10}, true},
        {"HeldThroughEveryAttempt", std::nullopt, kClipboardRetry, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutOtherData("before");
        {
            const ClipboardHolder holder(c.hold);
            try {
                PutReportOnClipboard(report, owner, c.retry);
                EXPECT_TRUE(c.put) << "the clipboard was opened while another thread held it";
            } catch (const Exception& error) {
                EXPECT_FALSE(c.put) << error.Message();
                EXPECT_EQ(error.Message(), "Cannot open clipboard");
            }
        }
        EXPECT_EQ(IsClipboardFormatAvailable(CF_LOCALE) != FALSE, c.put);
        EXPECT_EQ(IsClipboardFormatAvailable(otherFormat) != FALSE, !c.put);
    }
}

// Decompress's last steps through the window's front end, in the frame's
// order: the report box comes whether or not the clipboard took the report;
// a clipboard failure is thrown after the box, for the error box to follow.
TEST_F(ClipboardTest, TheReportBoxComesEvenWhenTheClipboardFails) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "clipboard held elsewhere" : "clipboard free");
        PutOtherData("before");
        Win32FrontEnd frontEnd(owner, nullptr, nullptr);
        std::optional<ClipboardHolder> holder;
        if (held) holder.emplace();
        frontEnd.ClearClipboard();
        frontEnd.CopyToClipboard(report);
        MessageBoxCloser box(L"Information");
        std::string failure;
        try {
            frontEnd.ShowReport(report);
        } catch (const Exception& error) {
            failure = error.Message();
        }
        EXPECT_EQ(box.Text(), frame::WideFromUtf8(report.text));
        EXPECT_EQ(failure, held ? "Cannot open clipboard" : "");
        holder.reset();
        EXPECT_EQ(IsClipboardFormatAvailable(CF_LOCALE) != FALSE, !held);
    }
}

} // namespace
} // namespace velmor::win32
