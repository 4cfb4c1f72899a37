// The keyboard layout of the window's thread.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace velmor::win32 {

// US English (input locale 0409) while the window is active, so that numbers
// such as $1F0 come in Latin letters whatever layout the user had. Since
// Windows 8 a layout can be switched only by the process that owns the focus,
// and the switch holds for every program that shares the user's input
// method; so the window switches when it becomes active and, as it loses
// activation, gives the user's layout back. A failure is ignored: the window
// then goes on with whatever layout is active.
class UsKeyboardLayout {
public:
    // Loads the layout without making it active.
    UsKeyboardLayout() noexcept;

    // The window has become active and holds the focus: switches the thread
    // to US English, keeping the layout it had.
    void WindowActivated() noexcept;
    // The window is losing activation: the layout it had comes back, unless
    // the user chose another one in the window meanwhile.
    void WindowDeactivated() noexcept;

    // The US English layout, or none when it cannot be loaded.
    HKL Layout() const noexcept { return us_; }

private:
    HKL us_ = nullptr;
    HKL previous_ = nullptr;
};

} // namespace velmor::win32
