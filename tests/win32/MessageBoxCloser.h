// Watches for a message box from a second thread, keeps its text and closes
// it, so that a call that shows one returns to the test.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace velmor::win32 {

class MessageBoxCloser {
public:
    // Watches for the first message box titled title, for up to 30 seconds.
    explicit MessageBoxCloser(std::wstring title)
        : title_(std::move(title)), thread_([this] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!stop_ && std::chrono::steady_clock::now() < deadline) {
                  if (HWND box = FindWindowW(L"#32770", title_.c_str())) {
                      wchar_t text[512] = {};
                      GetDlgItemTextW(box, 0xFFFF, text, 512); // the text of a message box
                      text_ = text;
                      seen_ = true;
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~MessageBoxCloser() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    // The box's text once the call has returned; empty when none showed.
    std::wstring Text() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_ ? text_ : std::wstring();
    }

private:
    const std::wstring title_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::wstring text_;
    std::thread thread_;
};

} // namespace velmor::win32
