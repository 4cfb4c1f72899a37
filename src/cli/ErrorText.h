// The text of a failure as the window's error box shows it.
#pragma once

#include <string>
#include <string_view>

namespace velmor::cli {

// The message with a full stop added when it is not empty and its last
// character sorts after "." (so "Range check error" gains one, a message that
// already ends in "." or ")" keeps its end).
std::string ErrorBoxText(std::string_view message);

} // namespace velmor::cli
