// Windows only: UTF-8, the program's text, to and from UTF-16, the text of the
// wide Windows functions (file names, arguments, system messages, console,
// controls and clipboard).
#pragma once

#include <string>
#include <string_view>

namespace velmor::frame {

// A sequence that is not valid in the source becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

} // namespace velmor::frame
