/*
 * Checks the report built from a result pair and an offset: its text, its locale and its
 * Windows-1251 bytes. The parameterised cases cover ordinary blocks and the edges of the range
 * arithmetic, and the plain tests cover the unused high half of the pair and the exact encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "block/Report.h"
#include "velmor/NumberText.h"

namespace velmor::block {
namespace {

struct Case {
    std::uint16_t packed;
    std::int32_t offset;
    const char* text;
};

class ReportText : public testing::TestWithParam<Case> {};

TEST_P(ReportText, GivesSizeAndRange) {
    const Case& c = GetParam();
    const Report report = MakeReport(MakeResultPair(0, c.packed), c.offset);
    EXPECT_EQ(report.text, c.text);
    EXPECT_EQ(report.locale, 1049U);
}

// The range ends at offset + packed - 1: $1F0 + 37 - 1 = $214. An empty block at 0 wraps to
// $FFFFFFFF, and $7FFFFFFF + 65534 gives $8000FFFD, so the end is shown as unsigned 32 bits. Six
// digits are a minimum, as $1000000 shows.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReportText,
    testing::Values(
        Case{37, 0x1F0, "Размер архива - 37 байт\r\nАрхив находятся в интервале - $0001F0 - $000214"},
        Case{0, 0, "Размер архива - 0 байт\r\nАрхив находятся в интервале - $000000 - $FFFFFFFF"},
        Case{1, 16'777'216, "Размер архива - 1 байт\r\nАрхив находятся в интервале - $1000000 - $1000000"},
        Case{280, 0, "Размер архива - 280 байт\r\nАрхив находятся в интервале - $000000 - $000117"},
        Case{65535, 0x7FFFFFFF,
             "Размер архива - 65535 байт\r\nАрхив находятся в интервале - $7FFFFFFF - $8000FFFD"}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest needs unique names of letters, digits and underscores, such as 37BytesAt1F0.
        return std::to_string(info.param.packed) + "BytesAt" + IntToHex(info.param.offset, 1);
    });

TEST(ReportText, TakesOnlyTheLowHalfOfThePair) {
    EXPECT_EQ(MakeReport(MakeResultPair(500, 3), 0).text, MakeReport(MakeResultPair(0, 3), 0).text);
}

TEST(ReportText, HasItsWindows1251Bytes) {
    const Report report = MakeReport(MakeResultPair(2, 2), 1);
    // "Размер" in Windows-1251, the line break, and the second line's start.
    const std::string expected = "\xD0\xE0\xE7\xEC\xE5\xF0 \xE0\xF0\xF5\xE8\xE2\xE0 - 2 \xE1\xE0\xE9\xF2\r\n"
                                 "\xC0\xF0\xF5\xE8\xE2 \xED\xE0\xF5\xEE\xE4\xFF\xF2\xF1\xFF "
                                 "\xE2 \xE8\xED\xF2\xE5\xF0\xE2\xE0\xEB\xE5 - $000001 - $000002";
    // Equality covers the length too, so cp1251 carries no closing zero; PutReportOnClipboard
    // appends its own.
    EXPECT_EQ(report.cp1251, expected);
}

} // namespace
} // namespace velmor::block
