#include "project/NameFold.h"

#include <algorithm>

#include "project/NameFold_table.h"

namespace velmor::project {
namespace {

// A byte that starts no valid UTF-8 sequence: a value past Unicode's last
// character, which nothing folds.
constexpr char32_t kLoneByte = 0x110000;

// The characters of UTF-8 text, a lone byte as kLoneByte + its value.
std::u32string Decode(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(kLoneByte + lead);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

int CombiningClass(char32_t c) {
    const auto* begin = name_fold::kCombiningClasses;
    const auto* end = begin + name_fold::kCombiningRangeCount;
    const auto* it = std::upper_bound(
        begin, end, c, [](char32_t v, const name_fold::CombiningRange& r) { return v < r.first; });
    if (it == begin) return 0;
    --it;
    return c <= it->last ? it->ccc : 0;
}

// A Hangul syllable's leading, vowel and trailing jamo, by Unicode's rule.
void DecomposeHangul(char32_t c, std::u32string& out) {
    constexpr char32_t kBase = 0xAC00, kLeading = 0x1100, kVowel = 0x1161, kTrailing = 0x11A7;
    constexpr char32_t kVowels = 21, kTrailings = 28;
    const char32_t index = c - kBase;
    out.push_back(kLeading + index / (kVowels * kTrailings));
    out.push_back(kVowel + (index % (kVowels * kTrailings)) / kTrailings);
    if (index % kTrailings != 0) out.push_back(kTrailing + index % kTrailings);
}

} // namespace

std::u32string FoldedName(std::string_view name) {
    std::u32string folded;
    for (const char32_t c : Decode(name)) {
        if (c >= 0xAC00 && c <= 0xD7A3) {
            DecomposeHangul(c, folded);
            continue;
        }
        const auto* begin = name_fold::kMappings;
        const auto* end = begin + name_fold::kMappingCount;
        const auto* it = std::lower_bound(begin, end, c,
                                          [](const name_fold::Mapping& m, char32_t v) { return m.from < v; });
        if (it != end && it->from == c) {
            folded.append(name_fold::kPool + it->start, it->length);
        } else {
            folded.push_back(c);
        }
    }
    // Canonical order: each run of combining characters sorted by class,
    // equal classes keeping their order.
    std::size_t start = 0;
    while (start < folded.size()) {
        if (CombiningClass(folded[start]) == 0) {
            ++start;
            continue;
        }
        std::size_t stop = start;
        while (stop < folded.size() && CombiningClass(folded[stop]) != 0)
            ++stop;
        std::stable_sort(folded.begin() + static_cast<std::ptrdiff_t>(start),
                         folded.begin() + static_cast<std::ptrdiff_t>(stop),
                         [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
        start = stop;
    }
    return folded;
}

const char* NameFoldUnicodeVersion() { return name_fold::kUnicodeVersion; }

} // namespace velmor::project
