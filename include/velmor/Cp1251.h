// Conversion of the program's own texts between UTF-8 and Windows-1251, the
// code page in which the program stores its Russian texts (the overrun line,
// the report).
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// Converts UTF-8 text to Windows-1251. ASCII, the Cyrillic letters А–я, Ё, ё
// and the punctuation « » – — № and the no-break space are converted; any
// other character becomes '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Converts Windows-1251 text back to UTF-8, for the same set of characters;
// any other byte above 7F becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

} // namespace velmor
