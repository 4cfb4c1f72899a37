// How an error that ends a command is shown to the user.
#pragma once

#include <string>
#include <string_view>

namespace velmor::frame {

// The message as the error box shows it: a full stop is added when the
// message is not empty and its last character sorts after "." (so "Range
// check error" gets one, while a message ending in "." or ")" keeps its end).
// The message is UTF-8; its last character is its last code point.
std::string ShownErrorMessage(std::string_view message);

} // namespace velmor::frame
