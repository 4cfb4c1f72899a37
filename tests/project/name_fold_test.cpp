// The folded names of project blocks against ICU's canonical caseless form
// (NFD, full case folding, NFD), for every character of the tables' Unicode
// version, and for names of several characters.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <string>

#include "project/NameFold.h"

namespace velmor::project {
namespace {

// Sends the same text down two paths and compares the results: Utf8 encodes it for FoldedName,
// while IcuCaseless gets the expected code points from ICU alone. InTables keeps the sweep over
// single characters to those the tables can know, since a newer ICU also folds characters added
// after them. The test of malformed bytes does without ICU and compares folded names with each
// other.
std::u32string IcuCaseless(const std::u32string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                                         static_cast<int32_t>(text.size()));
    icu::UnicodeString folded = nfd->normalize(s, status);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave text that is no longer in NFD, so it is normalized once more before the
    // comparison.
    const icu::UnicodeString out = nfd->normalize(folded, status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::u32string result(static_cast<std::size_t>(out.countChar32()), U'\0');
    UErrorCode copy = U_ZERO_ERROR;
    out.toUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()), copy);
    return result;
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                  static_cast<int32_t>(text.size()))
        .toUTF8String(out);
    return out;
}

// Whether c was assigned in the tables' Unicode version or before.
bool InTables(UChar32 c) {
    unsigned major = 0, minor = 0;
    std::sscanf(NameFoldUnicodeVersion(), "%u.%u", &major, &minor);
    UVersionInfo age;
    u_charAge(c, age);
    // With tables of version 15.1, a character of age 15.0 or 15.1 passes and one of age 16.0 does
    // not.
    return u_charType(c) != U_UNASSIGNED && (age[0] < major || (age[0] == major && age[1] <= minor));
}

TEST(NameFold, EveryCharacterFoldsAsIcuFoldsIt) {
    int compared = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters of their own and have no UTF-8 form to hand to FoldedName.
        if ((c >= 0xD800 && c <= 0xDFFF) || !InTables(static_cast<UChar32>(c))) continue;
        const std::u32string one(1, c);
        ASSERT_EQ(FoldedName(Utf8(one)), IcuCaseless(one)) << "U+" << std::hex << static_cast<unsigned>(c);
        ++compared;
    }
    // Without this floor the test would pass with nothing compared, for instance if InTables
    // turned every character down.
    EXPECT_GT(compared, 140'000);
}

TEST(NameFold, NamesOfSeveralCharactersFoldAsIcuFoldsThem) {
    for (const std::u32string& name :
         {std::u32string(U"Stra\u00DFe \u00C4rger"), std::u32string(U"CAFE\u0301"),
          std::u32string(U"a\u0323\u0301\u0300b\u0301\u0323"),
          std::u32string(U"\uD55C\uAE00 \u1112\u1161\u11AB"),
          std::u32string(U"\u1E9E\u0130\u03A3\u03C2\uFB03")}) {
        EXPECT_EQ(FoldedName(Utf8(name)), IcuCaseless(name)) << Utf8(name);
    }
}

TEST(NameFold, BytesThatAreNoUtf8StayApartFromEveryCharacter) {
    EXPECT_NE(FoldedName("\xC3"), FoldedName("\xC3\x83"));
    // C3 BF is the UTF-8 form of U+00FF, so a stray byte FF must not be read as the character of
    // that number.
    EXPECT_NE(FoldedName("\xFF"), FoldedName("\xC3\xBF"));
    EXPECT_EQ(FoldedName("A\xFF"), FoldedName("a\xFF"));
}

} // namespace
} // namespace velmor::project
