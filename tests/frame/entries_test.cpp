#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CaseNames.h"
#include "velmor/Errors.h"
#include "velmor/NumberText.h"

namespace velmor::frame {
namespace {

struct Good {
    const char* text;
    std::int32_t value;
};

class StrToIntGood : public ::testing::TestWithParam<Good> {};

TEST_P(StrToIntGood, GivesTheNumber) { EXPECT_EQ(StrToInt(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(EntryTexts, StrToIntGood,
                         ::testing::Values(Good{"$1F0", 496}, Good{"0x1F0", 496}, Good{"X1F0", 496},
                                           Good{"x1f0", 496}, Good{"0X1f0", 496}, Good{"496", 496},
                                           Good{"  496", 496}, Good{"+496", 496}, Good{"00496", 496},
                                           Good{"0", 0}, Good{"-0", 0}, Good{"$0", 0}, Good{"$1", 1},
                                           Good{"-$10", -16}, Good{"+$10", 16}, Good{"$FFFFFFFF", -1},
                                           Good{"$00000000FFFFFFFF", -1}, Good{"$7FFFFFFF", 2147483647},
                                           Good{"$80000000", INT32_MIN}, Good{"-$80000000", INT32_MIN},
                                           Good{"-2147483648", INT32_MIN}, Good{"2147483647", INT32_MAX},
                                           Good{"000000000000000000042", 42}),
                         velmor::testing::ByText());

class StrToIntBad : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntBad, RaisesWithTheTextAsTyped) {
    const std::string text = GetParam();
    try {
        StrToInt(text);
        FAIL() << "accepted '" << text << "'";
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(EntryTexts, StrToIntBad,
                         ::testing::Values("", " ", "$", "0x", "x", "-", "+", "1F0", "496 ", "$ 1F0", "--5",
                                           "+-5", "2147483648", "-2147483649", "$100000000", "\t496", "4 96",
                                           "$1G", "0x-5", "-$", "12345678901234567890", "٣"),
                         velmor::testing::ByText());

TEST(IntToHex, PadsToSixDigitsAndKeepsLongerValues) {
    EXPECT_EQ(IntToHex(0, 6), "000000");
    EXPECT_EQ(IntToHex(0x1F0, 6), "0001F0");
    EXPECT_EQ(IntToHex(0xABCDEF, 6), "ABCDEF");
    EXPECT_EQ(IntToHex(16'777'216, 6), "1000000");
    EXPECT_EQ(IntToHex(-1, 6), "FFFFFFFF");
    EXPECT_EQ(IntToHex(-16, 6), "FFFFFFF0");
    // Offsets in files of 4 GiB and more print whole.
    EXPECT_EQ(IntToHex(0xFFFF'FFFFLL, 6), "FFFFFFFF");
    EXPECT_EQ(IntToHex(0x1'0000'01F0LL, 6), "1000001F0");
}

// The 64-bit form: what the 32-bit one takes, as 64-bit counts, and offsets
// past 4 GiB.
TEST(StrToInt64, ReadsTheWindowsSyntaxInto64Bits) {
    const struct {
        const char* text;
        std::int64_t value;
    } good[] = {{"$1F0", 496},
                {" -$10", -16},
                {"$FFFFFFFF", 0xFFFF'FFFFLL},
                {"0x1000001F0", 0x1'0000'01F0LL},
                {"$FFFFFFFFFFFFFFFF", -1},
                {"9223372036854775807", INT64_MAX},
                {"-9223372036854775808", INT64_MIN}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(StrToInt64(text), value) << text;
    for (const char* bad : {"", "$", "1F0", "$10000000000000000", "9223372036854775808",
                            "-9223372036854775809", "$1G", "496 "}) {
        EXPECT_THROW(StrToInt64(bad), EConvertError) << bad;
    }
}

} // namespace
} // namespace velmor::frame
