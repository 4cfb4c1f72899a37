// Conversions between the program's UTF-8 strings and the UTF-16 strings of
// the wide Windows API.
#pragma once

#include <string>
#include <string_view>

namespace velmor::win32 {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

} // namespace velmor::win32
