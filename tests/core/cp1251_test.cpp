// Conversion of the program's texts between UTF-8 and Windows-1251.
#include <gtest/gtest.h>

#include <string>

#include "velmor/Cp1251.h"

namespace velmor {
namespace {

struct Row {
    const char* utf8;
    std::string cp1251;
};

// Texts that convert both ways.
TEST(Cp1251, ConvertsTheProgramsTextsBothWays) {
    const Row rows[] = {
        {"Ошибка! Попытка записи вне границы массива.",
         "\xCE\xF8\xE8\xE1\xEA\xE0! \xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 "
         "\xE2\xED\xE5 \xE3\xF0\xE0\xED\xE8\xF6\xFB \xEC\xE0\xF1\xF1\xE8\xE2\xE0."},
        {"Размер архива - 17 байт",
         "\xD0\xE0\xE7\xEC\xE5\xF0 \xE0\xF0\xF5\xE8\xE2\xE0 - 17 \xE1\xE0\xE9\xF2"},
        {"Архив находятся в интервале - $", "\xC0\xF0\xF5\xE8\xE2 \xED\xE0\xF5\xEE\xE4\xFF\xF2\xF1\xFF \xE2 "
                                            "\xE8\xED\xF2\xE5\xF0\xE2\xE0\xEB\xE5 - $"},
        {"АЯаяЁё№«»–—\u00A0", "\xC0\xDF\xE0\xFF\xA8\xB8\xB9\xAB\xBB\x96\x97\xA0"},
        {"", ""},
        {"plain ASCII ~\x7F", "plain ASCII ~\x7F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(Utf8ToCp1251(row.utf8), row.cp1251);
        EXPECT_EQ(Cp1251ToUtf8(row.cp1251), row.utf8);
    }
}

// Every assigned byte comes back through UTF-8 unchanged.
TEST(Cp1251, EveryAssignedByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(byte)), byte) << std::hex << b;
    }
    EXPECT_EQ(Utf8ToCp1251("€‰Ґґ™"), "\x88\x89\xA5\xB4\x99");
}

TEST(Cp1251, OtherCharactersBecomeReplacements) {
    EXPECT_EQ(Utf8ToCp1251("a中😀b"), "a??b");
    EXPECT_EQ(Utf8ToCp1251("x\xC3"), "x?");                   // cut sequence
    EXPECT_EQ(Utf8ToCp1251("\xFF\x80y"), "??y");              // stray bytes
    EXPECT_EQ(Utf8ToCp1251("\xC0\x80\xE0\x80\x80"), "?????"); // overlong forms
    EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");           // a UTF-16 surrogate
    EXPECT_EQ(Utf8ToCp1251("\xF4\x90\x80\x80"), "????");      // past U+10FFFF
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

} // namespace
} // namespace velmor
