// The tables of NameFold.cpp, written by tools/name_fold_table.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::project::name_fold {

// A character and its canonical caseless form: length characters of kPool
// from start.
struct Mapping {
    char32_t from;
    std::uint16_t start;
    std::uint8_t length;
};

// Characters first to last, each of canonical combining class ccc.
struct CombiningRange {
    char32_t first;
    char32_t last;
    std::uint8_t ccc;
};

extern const char* const kUnicodeVersion;
extern const Mapping kMappings[]; // sorted by from
extern const std::size_t kMappingCount;
extern const char32_t kPool[];
extern const CombiningRange kCombiningClasses[]; // sorted, apart
extern const std::size_t kCombiningRangeCount;

} // namespace velmor::project::name_fold
