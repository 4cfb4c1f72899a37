// How an error that ends a command is shown to the user.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "velmor/Errors.h"

namespace velmor::block {

// The message as the error box shows it: a full stop is added when the
// message is not empty and its last character sorts after "." (so "Range
// check error" gets one, while a message ending in "." or ")" keeps its end).
// The message is UTF-8; its last character is its last code point.
std::string ShownErrorMessage(std::string_view message);

// The code of a failure that ends a command: the program's own errors carry
// theirs; a failed allocation, or a buffer larger than the library can hold,
// is ErrorCode::OutOfMemory; a system error ErrorCode::System; anything else
// ErrorCode::Internal.
ErrorCode FailureCode(const std::exception& error);

// The message of a failure that ends a command, before the full-stop rule:
// the program's own errors carry theirs; a failed allocation, or a buffer
// larger than the library can hold, is "Out of memory"; a system error gives
// the system's description; anything else is "Internal error". The texts of
// the C++ library never reach the user.
std::string FailureMessage(const std::exception& error);

} // namespace velmor::block
