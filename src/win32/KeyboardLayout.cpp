#include "KeyboardLayout.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace velmor::win32 {

void LoadUsKeyboardLayout() noexcept {
    // The result is not examined: without the layout the program starts with
    // whatever layout is active.
    LoadKeyboardLayoutA("00000409", KLF_ACTIVATE);
}

} // namespace velmor::win32
