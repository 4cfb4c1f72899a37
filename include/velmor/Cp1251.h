// Conversion of the program's own texts between UTF-8 and Windows-1251, the
// code page in which the program stores its Russian texts (the overrun line,
// the report).
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// Converts UTF-8 text to Windows-1251. Every character of the code page is
// converted; any other character, and every malformed UTF-8 sequence, becomes
// '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Converts Windows-1251 text to UTF-8; the one unassigned byte, 98, becomes
// U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

} // namespace velmor
