// File names as the systems that ignore letter case compare them: two names
// that differ only in case ("Ä" and "ä", "STRASSE" and "straße") or in how
// an accented letter is spelt (NFC "é", or "e" and a combining acute, as
// macOS stores it) name one file there.
#pragma once

#include <string>
#include <string_view>

namespace velmor::project {

// The name's canonical caseless form (Unicode's canonical decomposition,
// full case folding, decomposition again): equal for names that name one file
// on a system that folds case. name is UTF-8; a byte that does not start a
// valid sequence
// stays apart from every character.
std::u32string FoldedName(std::string_view name);

// The Unicode version of the tables behind FoldedName.
const char* NameFoldUnicodeVersion();

} // namespace velmor::project
