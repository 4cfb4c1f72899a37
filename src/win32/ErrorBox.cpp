#include "ErrorBox.h"

#include <new>
#include <stdexcept>

#include "AppInfo.h"
#include "WideText.h"
#include "frame/ErrorText.h"
#include "velmor/Errors.h"

namespace velmor::win32 {

std::string FailureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold: memory, too.
        return "Out of memory";
    } catch (...) {
        return "Internal error";
    }
}

void ShowErrorBox(HWND owner, std::string_view message) {
    const std::wstring text = WideFromUtf8(frame::ShownErrorMessage(message));
    MessageBoxW(owner, text.c_str(), kAppTitle, MB_OK | MB_ICONERROR);
}

} // namespace velmor::win32
