// Bit reader and bit writer: bit order, group reads and writes, and the
// overrun behaviour of both (the reader's exception, the writer's lines and
// I/O errors).
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteText.h"
#include "velmor/BitStream.h"
#include "velmor/Errors.h"

namespace velmor {
namespace {

using testing::Hex;
using testing::kOverrunLineBytes;
using testing::RecordingOutput;

// ---------------------------------------------------------------- reader

struct ReadStep {
    std::uint8_t count;
    std::optional<std::uint64_t> value; // empty: the read raises the overrun
    std::int32_t bitPosAfter;
};

struct ReaderCase {
    const char* name;
    ByteArray data;
    std::vector<ReadStep> steps;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsGroupsMostSignificantBitFirst) {
    const ReaderCase& c = GetParam();
    const ByteArray before = c.data;
    TBitReader reader(c.data);
    EXPECT_EQ(reader.GetBitSize(), static_cast<std::int32_t>(8 * c.data.size()));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ReadStep& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.value) {
            EXPECT_EQ(static_cast<std::uint64_t>(reader.ReadBits(step.count)), *step.value);
            EXPECT_FALSE(reader.HasOverrun());
        } else {
            try {
                reader.ReadBits(step.count);
                ADD_FAILURE() << "no overrun raised";
            } catch (const EAccessViolation& e) {
                EXPECT_EQ(std::string(e.what()), "Ошибка! Попытка записи вне границы массива.");
            }
            EXPECT_TRUE(reader.HasOverrun());
        }
        EXPECT_EQ(reader.GetBitPos(), step.bitPosAfter);
    }
    EXPECT_EQ(c.data, before) << "the reader changed its array";
}

INSTANTIATE_TEST_SUITE_P(
    BitReader, ReaderTable,
    ::testing::Values(
        ReaderCase{"Read15Then1ThenOverrun", Hex("AB CD"), {{15, 0x55E6, 15}, {1, 1, 16}, {1, {}, 16}}},
        ReaderCase{"Read1Then15", Hex("AB CD"), {{1, 1, 1}, {15, 0x2BCD, 16}}},
        ReaderCase{"EmptyArrayRaisesAtOnce", {}, {{1, {}, 0}, {1, {}, 0}}},
        // 14 of 24 bits read, 10 left: a 15-bit read consumes them and raises.
        ReaderCase{"GroupCrossingTheEnd", Hex("12 34 56"), {{14, 0x048D, 14}, {15, {}, 24}, {1, {}, 24}}},
        ReaderCase{"ExactlyAllBitsThenOneMore", Hex("AB CD"), {{16, 0xABCD, 16}, {1, {}, 16}}},
        ReaderCase{"SingleBitsInOrder",
                   Hex("A5"),
                   {{1, 1, 1}, {1, 0, 2}, {1, 1, 3}, {1, 0, 4}, {1, 0, 5}, {1, 1, 6}, {1, 0, 7}, {1, 1, 8}}},
        ReaderCase{"SixtyFourBitGroups",
                   Hex("01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10 80"),
                   {{64, 0x0123456789ABCDEFULL, 64}, {64, 0xFEDCBA9876543210ULL, 128}, {8, 0x80, 136}}},
        // Count 0 reads nothing and returns 0, also at the end of the array.
        ReaderCase{"CountZero", Hex("FF"), {{0, 0, 0}, {8, 0xFF, 8}, {0, 0, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitReader, ReadBitAtTheEndOnlyRecordsTheOverrun) {
    const ByteArray data = Hex("80");
    TBitReader reader(data);
    EXPECT_EQ(reader.ReadBit(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(reader.ReadBit(), 0);
    EXPECT_FALSE(reader.HasOverrun());
    EXPECT_EQ(reader.ReadBit(), 0);
    EXPECT_TRUE(reader.HasOverrun());
    EXPECT_EQ(reader.GetBitPos(), 8);
}

TEST(BitReader, ReadsTheCallersArrayNotACopy) {
    ByteArray data = Hex("00");
    TBitReader reader(data);
    data[0] = 0xC0;
    EXPECT_EQ(reader.ReadBits(2), 3);
}

TEST(BitReader, CountAbove64IsRefusedWithoutConsuming) {
    const ByteArray data(16, 0xFF);
    TBitReader reader(data);
    for (const std::uint8_t n : {std::uint8_t{65}, std::uint8_t{255}}) {
        EXPECT_THROW(reader.ReadBits(n), std::invalid_argument);
    }
    EXPECT_EQ(reader.GetBitPos(), 0);
    EXPECT_FALSE(reader.HasOverrun());
}

// ---------------------------------------------------------------- writer

struct WriteStep {
    std::uint8_t count;
    std::int64_t value;
};

struct WriterCase {
    const char* name;
    ByteArray initial; // the array before the writer is created
    std::vector<WriteStep> steps;
    ByteArray expected;
    std::int32_t bitPosAfter;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class WriterTable : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterTable, ClearsThenWritesMostSignificantBitFirst) {
    const WriterCase& c = GetParam();
    ByteArray data = c.initial;
    RecordingOutput output;
    TBitWriter writer(data, output);
    for (const auto& step : c.steps)
        writer.WriteBits(step.count, step.value);
    EXPECT_EQ(data, c.expected);
    EXPECT_EQ(writer.GetBitPos(), c.bitPosAfter);
    EXPECT_FALSE(writer.HasOverrun());
    EXPECT_TRUE(output.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    BitWriter, WriterTable,
    ::testing::Values(
        WriterCase{
            "MapCodesIntoThreeBytes", Hex("00 00 00"), {{2, 3}, {1, 0}, {15, 0x1234}}, Hex("C4 8D 00"), 18},
        WriterCase{"ClearsNonZeroBytesWhenNothingIsWritten", Hex("FF 80 01"), {}, Hex("00 00 00"), 0},
        WriterCase{"ClearsBytesNeverWritten", Hex("FF FF FF"), {{4, 0xF}}, Hex("F0 00 00"), 4},
        // Only the low n bits count: bit 15 of 0x8001 is dropped.
        WriterCase{"Value8001In15BitsEqualsValue1", Hex("AA AA"), {{15, 0x8001}}, Hex("00 02"), 15},
        WriterCase{"HigherBitsIgnored", Hex("00"), {{4, 0xFFF5}}, Hex("50"), 4},
        WriterCase{"CountZeroWritesNothing", Hex("00"), {{2, 3}, {0, -1}, {2, 2}}, Hex("E0"), 4},
        WriterCase{"SixtyFourBitGroups",
                   ByteArray(17, 0x55),
                   {{64, 0x0123456789ABCDEFLL}, {64, -1}, {1, 1}},
                   Hex("01 23 45 67 89 AB CD EF FF FF FF FF FF FF FF FF 80"),
                   129}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitWriter, WriteBitTakesTheLowestBitOnly) {
    ByteArray data(1);
    TBitWriter writer(data);
    for (const std::uint8_t b : {2, 3, 0xFF, 0xFE, 1})
        writer.WriteBit(b);
    EXPECT_EQ(data, Hex("68")); // 0 1 1 0 1
    EXPECT_EQ(writer.GetBitPos(), 5);
}

TEST(BitWriter, CountAbove64IsRefusedWithoutWriting) {
    ByteArray data(16);
    TBitWriter writer(data);
    EXPECT_THROW(writer.WriteBits(65, -1), std::invalid_argument);
    EXPECT_EQ(writer.GetBitPos(), 0);
    EXPECT_EQ(data, ByteArray(16));
}

// ---------------------------------------------------------------- writer overrun

struct OverrunCase {
    const char* name;
    std::size_t arraySize;
    std::vector<WriteStep> steps;
    ByteArray expected;
    std::size_t lines; // overrun lines the output receives
};

void PrintTo(const OverrunCase& c, std::ostream* os) { *os << c.name; }

class WriterOverrunTable : public ::testing::TestWithParam<OverrunCase> {};

// With an output that takes the lines, writing goes on: one line for every
// bit that does not fit, and no exception.
TEST_P(WriterOverrunTable, WritesOneLinePerBitThatDoesNotFit) {
    const OverrunCase& c = GetParam();
    ByteArray data(c.arraySize, 0x77);
    RecordingOutput output(0);
    TBitWriter writer(data, output);
    for (const auto& step : c.steps)
        EXPECT_NO_THROW(writer.WriteBits(step.count, step.value));
    EXPECT_EQ(data, c.expected);
    EXPECT_EQ(writer.GetBitPos(), static_cast<std::int32_t>(8 * c.arraySize));
    EXPECT_TRUE(writer.HasOverrun());
    ASSERT_EQ(output.writes.size(), c.lines);
    for (const auto& line : output.writes)
        EXPECT_EQ(line, kOverrunLineBytes);
}

INSTANTIATE_TEST_SUITE_P(
    BitWriter, WriterOverrunTable,
    ::testing::Values(
        // 8 of 15 bits fit; the other 7 write 7 lines.
        OverrunCase{"FifteenBitsIntoOneByte", 1, {{15, 0x7FFF}}, Hex("FF"), 7},
        // 3 bits left; a 6-bit group overruns at its 4th bit: 6 - 4 + 1 lines,
        // then every bit of a later group writes a line, a 0-bit group none.
        OverrunCase{"LaterBitsAndLaterGroups", 1, {{5, 0x16}, {6, 0x3F}, {2, 3}, {0, 1}}, Hex("B7"), 3 + 2},
        OverrunCase{"EmptyArray", 0, {{1, 1}, {15, 0}}, {}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// When the output cannot take the line, the first bit that does not fit raises
// EInOutError with the output's code; the bits before it are written and the
// rest of the group is not attempted.
TEST(BitWriter, OverrunWithAFailingOutputRaisesInOutError) {
    struct Row {
        int code;
        const char* message;
    };
    for (const Row row : {Row{105, "I/O error 105"}, Row{ENOSPC, "I/O error 28"}, Row{EIO, "I/O error 5"}}) {
        SCOPED_TRACE(row.code);
        ByteArray data(1);
        RecordingOutput output(row.code);
        TBitWriter writer(data, output);
        try {
            writer.WriteBits(15, 0x7FFF);
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), row.code);
            EXPECT_STREQ(e.what(), row.message);
        }
        EXPECT_EQ(data, Hex("FF"));
        EXPECT_EQ(writer.GetBitPos(), 8);
        EXPECT_EQ(output.writes.size(), 1U); // one attempt, then the exception
    }
}

// A writer made without an output takes the one set for the process, as it
// is when the writer is made; with none set, the lines go nowhere and writing
// goes on.
TEST(BitWriter, WithoutAnOutputSendsTheLinesToTheOneSetForTheProcess) {
    ByteArray data;
    {
        TBitWriter quiet(data);
        EXPECT_NO_THROW(quiet.WriteBits(2, 3));
        EXPECT_TRUE(quiet.HasOverrun());
    }
    RecordingOutput output(0);
    LineOutput* const before = SetOverrunOutput(&output);
    EXPECT_EQ(before, nullptr);
    {
        TBitWriter writer(data);
        writer.WriteBits(2, 3);
    }
    EXPECT_EQ(SetOverrunOutput(nullptr), &output);
    TBitWriter unset(data);
    unset.WriteBits(1, 1);
    ASSERT_EQ(output.writes.size(), 2U);
    EXPECT_EQ(output.writes[0], kOverrunLineBytes);
}

} // namespace
} // namespace velmor
