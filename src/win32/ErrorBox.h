// The program's error box: every failure that ends a command ends up here,
// the way a message loop's default handler shows it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

namespace velmor::win32 {

// The message that the error box shows for a failure: the message of the
// program's own errors, "Out of memory" when memory ran out, and a plain
// "Internal error" for anything else, never a C++ library's own text.
std::string FailureMessage(const std::exception_ptr& failure);

// Shows message (UTF-8) in a modal box owned by owner, captioned with the
// application title, with the error icon and one OK button, and returns when
// the user has closed it. A full stop is added when the message is not empty
// and its last character sorts after ".".
void ShowErrorBox(HWND owner, std::string_view message);

} // namespace velmor::win32
