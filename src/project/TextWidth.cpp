/*
 * Measures UTF-8 text in terminal columns and pads it with spaces. TextWidth walks the bytes:
 * Decode turns those at the current position into one character and a byte count, and
 * CharacterWidth looks that character up in two sorted range tables. The count is at least 1 even
 * for broken bytes, so the walk ends.
 */
#include "project/TextWidth.h"

#include <algorithm>
#include <span>

#include "project/TextWidth_table.h"

namespace velmor::project {
namespace {

bool In(std::span<const text_width::Range> ranges, char32_t c) {
    // Finds the first range that starts after c, so just the one before it can hold c; this relies
    // on the table being sorted without overlaps.
    const auto next =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t value, const text_width::Range& r) { return value < r.first; });
    return next != ranges.begin() && std::prev(next)->last >= c;
}

// The character that starts at text[at], and how many bytes it takes; a byte
// that starts no valid sequence is taken alone (as U+FFFD).
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x1'0000;
    } else {
        return {U'\uFFFD', 1};
    }
    if (at + length > text.size()) return {U'\uFFFD', 1};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        // Takes the lead byte alone, so this byte, which may itself start a character, is decoded
        // afresh.
        if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and values past the Unicode
    // range.
    if (c < least || c > 0x10'FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {U'\uFFFD', 1};
    return {c, length};
}

} // namespace

int CharacterWidth(char32_t c) {
    if (In({text_width::kZeroWidth, text_width::kZeroWidthCount}, c)) return 0;
    if (In({text_width::kDoubleWidth, text_width::kDoubleWidthCount}, c)) return 2;
    return 1;
}

std::size_t TextWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = Decode(text, at);
        width += static_cast<std::size_t>(CharacterWidth(c));
        at += length;
    }
    return width;
}

std::string PadToWidth(std::string_view text, std::size_t width) {
    std::string padded(text);
    const std::size_t taken = TextWidth(text);
    // The test keeps the unsigned subtraction from wrapping; wider text is returned uncut.
    if (taken < width) padded.append(width - taken, ' ');
    return padded;
}

const char* TextWidthUnicodeVersion() { return text_width::kUnicodeVersion; }

} // namespace velmor::project
