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

// The same syntax for 64-bit counts (offsets in files of 2 GiB and more): up
// to 16 significant hex digits read as a 64-bit pattern, or a decimal number
// that a signed 64-bit count holds.
std::int64_t StrToInt64(std::string_view text);

// The upper-case hexadecimal form of the 32-bit pattern of value (of value
// itself when it is 2^32 or more, or its 64-bit pattern below -2^31), padded
// with zeros to at least digits digits.
std::string IntToHex(std::int64_t value, int digits);

} // namespace velmor
