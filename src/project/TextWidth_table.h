// The tables of TextWidth.cpp, written by tools/text_width_table.py.
#pragma once

#include <cstddef>

namespace velmor::project::text_width {

// Characters first to last.
struct Range {
    char32_t first;
    char32_t last;
};

extern const char* const kUnicodeVersion;
extern const Range kZeroWidth[]; // sorted, apart
extern const std::size_t kZeroWidthCount;
extern const Range kDoubleWidth[]; // sorted, apart
extern const std::size_t kDoubleWidthCount;

} // namespace velmor::project::text_width
