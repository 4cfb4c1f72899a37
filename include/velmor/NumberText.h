// Numbers as the window's entries take them and as its report prints them,
// for every layer that reads or shows such a number (the entries, the
// command line, project files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

// Converts an entry text to a number. Leading spaces, one optional sign, then
// decimal digits or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and up to
// 8 significant hex digits read as a 32-bit pattern; nothing may follow.
// Throws EConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view text);

// The upper-case hexadecimal form of the 32-bit pattern of value, padded with
// zeros to at least digits digits.
std::string IntToHex(std::int64_t value, int digits);

} // namespace velmor
