#include "KeyboardLayout.h"

namespace velmor::win32 {

UsKeyboardLayout::UsKeyboardLayout() noexcept : us_(LoadKeyboardLayoutW(L"00000409", 0)) {}

void UsKeyboardLayout::WindowActivated() noexcept {
    if (us_ == nullptr) return;
    const HKL current = GetKeyboardLayout(0);
    if (current == us_) return;
    if (ActivateKeyboardLayout(us_, 0) != nullptr) previous_ = current;
}

void UsKeyboardLayout::WindowDeactivated() noexcept {
    if (previous_ == nullptr) return;
    if (GetKeyboardLayout(0) == us_) ActivateKeyboardLayout(previous_, 0);
    previous_ = nullptr;
}

} // namespace velmor::win32
