// Windows only: UTF-8, the program's text, to and from UTF-16, the text of the
// wide Windows functions (file names, arguments, system messages, console).
#pragma once

#include <string>

namespace velmor::frame {

// A sequence that is not valid in the source becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

} // namespace velmor::frame
