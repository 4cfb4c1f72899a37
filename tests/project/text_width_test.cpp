// The columns of block names in a report against ICU's character
// properties, for every character of the tables' Unicode version, and for
// names of several characters and bytes that are not UTF-8.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

#include "project/TextWidth.h"

namespace velmor::project {
namespace {

// Whether c was assigned in the tables' Unicode version or before.
bool InTables(UChar32 c) {
    unsigned major = 0, minor = 0;
    std::sscanf(TextWidthUnicodeVersion(), "%u.%u", &major, &minor);
    UVersionInfo age;
    u_charAge(c, age);
    return u_charType(c) != U_UNASSIGNED && (age[0] < major || (age[0] == major && age[1] <= minor));
}

int IcuWidth(UChar32 c) {
    const std::int32_t category = U_GET_GC_MASK(c);
    const auto syllable = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if ((category & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0 || syllable == U_HST_VOWEL_JAMO ||
        syllable == U_HST_TRAILING_JAMO || ((category & U_GC_CF_MASK) != 0 && c != 0xAD))
        return 0;
    const auto east = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return east == U_EA_WIDE || east == U_EA_FULLWIDTH ? 2 : 1;
}

TEST(TextWidth, EveryCharacterTakesTheColumnsIcuGivesIt) {
    int compared = 0;
    for (UChar32 c = 0x20; c <= 0x10FFFF; ++c) {
        if (!InTables(c)) continue;
        ++compared;
        ASSERT_EQ(CharacterWidth(static_cast<char32_t>(c)), IcuWidth(c)) << std::hex << "U+" << c;
    }
    EXPECT_GT(compared, 100'000);
}

TEST(TextWidth, NamesAreMeasuredInColumnsNotBytes) {
    const struct {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"title", 5},
        {"заглавие", 8},          // two bytes a letter
        {"町の地図", 8},          // three bytes, two columns a letter
        {"cafe\xCC\x81", 4},      // e and a combining acute: one column
        {"\xF0\x9F\x98\x80!", 3}, // a wide emoji, four bytes
        {"a\xFF"
         "b",
         3},             // a byte that starts no character: one column
        {"\xE7\x94", 2}, // a character cut short: each byte one column
        {"\xC0\xAF", 2}, // an overlong slash: not a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextWidth(c.text), c.width) << c.text;
        EXPECT_EQ(TextWidth(PadToWidth(c.text, 9)), std::max<std::size_t>(9, c.width)) << c.text;
    }
}

} // namespace
} // namespace velmor::project
