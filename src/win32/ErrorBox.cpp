#include "ErrorBox.h"

#include "AppInfo.h"
#include "block/ErrorText.h"
#include "frame/WideText.h"
#include "velmor/Errors.h"

namespace velmor::win32 {

std::string FailureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return block::FailureMessage(error);
    } catch (...) {
        return "Internal error";
    }
}

void ShowErrorBox(HWND owner, std::string_view message) {
    const std::wstring text = frame::WideFromUtf8(block::ShownErrorMessage(message));
    MessageBoxW(owner, text.c_str(), kAppTitle, MB_OK | MB_ICONERROR);
}

} // namespace velmor::win32
