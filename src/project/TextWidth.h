// How many columns of a terminal a text takes, so that the names of blocks
// in any script line up in a report: a combining accent takes none, a
// Chinese or Japanese character (East Asian wide and fullwidth) two, others
// one, whatever bytes UTF-8 spends on them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::project {

// The columns text (UTF-8) takes; a byte that does not start a valid
// sequence takes one.
std::size_t TextWidth(std::string_view text);

// text with spaces after it up to width columns (none when it is as wide
// already).
std::string PadToWidth(std::string_view text, std::size_t width);

// The columns a character takes: 0, 1 or 2.
int CharacterWidth(char32_t c);

// The Unicode version of the tables behind CharacterWidth.
const char* TextWidthUnicodeVersion();

} // namespace velmor::project
