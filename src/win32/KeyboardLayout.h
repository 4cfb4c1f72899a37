// The keyboard layout of the window's thread.
#pragma once

namespace velmor::win32 {

// Loads the US English keyboard layout (input locale 0409) and makes it the
// active layout of the calling thread, so that numbers such as $1F0 come in
// Latin letters whatever layout the user had. A failure is ignored: the
// program then goes on with whatever layout is active.
void LoadUsKeyboardLayout() noexcept;

} // namespace velmor::win32
