// The data codec: the packets CompressData chooses, how DecompressData reads
// every header byte, the Result pair, the refusals, and seeded round trips
// over inputs of many shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteText.h"
#include "DataUnpackCheck.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

using testing::Ascending;
using testing::Concat;
using testing::ExpectUnpacksTo;
using testing::Hex;
using testing::Repeat;

constexpr std::uint8_t kUntouched = 0xEE;

// Packs input whole into an output of the largest packed size and returns the
// packed bytes; checks that no byte after them was written.
ByteArray Pack(const ByteArray& input) {
    const auto count = static_cast<std::int32_t>(input.size());
    ByteArray out(static_cast<std::size_t>(MaxPackedDataSize(count)), kUntouched);
    TRLE codec;
    const std::int32_t len = codec.CompressData(input, out, count);
    EXPECT_LE(len, MaxPackedDataSize(count));
    EXPECT_EQ(codec.GetPackedPos(), len);
    EXPECT_EQ(codec.GetUnpackedPos(), count);
    EXPECT_EQ(codec.GetSize(), count);
    for (std::size_t i = static_cast<std::size_t>(len); i < out.size(); ++i) {
        if (out[i] != kUntouched) {
            ADD_FAILURE() << "byte " << i << " after the packets was written";
            break;
        }
    }
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// ---------------------------------------------------------------- packing table

struct PackCase {
    const char* name;
    ByteArray input;
    ByteArray packed;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackTable : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackTable, PacksToTheseBytesAndBack) {
    const PackCase& c = GetParam();
    EXPECT_EQ(Pack(c.input), c.packed);
    ExpectUnpacksTo(c.packed, c.input);
}

INSTANTIATE_TEST_SUITE_P(
    DataCodec, PackTable,
    ::testing::Values(
        PackCase{"Empty", {}, {}}, PackCase{"One", Hex("41"), Hex("00 41")},
        PackCase{"Pair", Hex("41 41"), Hex("FF 41")}, PackCase{"Triple", Hex("41 41 41"), Hex("FE 41")},
        PackCase{"TwoDifferent", Hex("41 42"), Hex("01 41 42")},
        PackCase{"PairAtTheEndStaysInTheLiteral", Hex("41 42 42"), Hex("02 41 42 42")},
        PackCase{"TripleEndsTheLiteral", Hex("41 42 42 42"), Hex("00 41 FE 42")},
        PackCase{"PairInsideTheLiteral", Hex("41 42 42 41"), Hex("03 41 42 42 41")},
        PackCase{"PairAtPacketStartIsARepeat", Hex("41 41 42 41 41 42"), Hex("FF 41 03 42 41 41 42")},
        PackCase{"LiteralRepeatLiteral", Hex("41 42 43 41 41 41 44"), Hex("02 41 42 43 FE 41 00 44")},
        PackCase{"TripleAtTheEnd", Hex("41 42 43 44 45 46 46 46"), Hex("04 41 42 43 44 45 FE 46")},
        PackCase{"Run128", Repeat(0x41, 128), Hex("81 41")},
        PackCase{"Run129", Repeat(0x41, 129), Hex("81 41 00 41")},
        PackCase{"Run130", Repeat(0x41, 130), Hex("81 41 FF 41")},
        PackCase{"Run256", Repeat(0x41, 256), Hex("81 41 81 41")},
        PackCase{"Run131", Repeat(0x41, 131), Hex("81 41 FE 41")},
        PackCase{"Literal128", Ascending(128), Concat({Hex("7F"), Ascending(128)})},
        PackCase{"Literal129", Ascending(129), Concat({Hex("7F"), Ascending(128), Hex("00 80")})},
        // A run of three right after a full literal starts the next packet.
        PackCase{"Literal128ThenTriple", Concat({Ascending(128), Repeat(0xAA, 3)}),
                 Concat({Hex("7F"), Ascending(128), Hex("FE AA")})},
        // The 128th literal byte may begin a pair; the pair's second byte then
        // starts a new literal.
        PackCase{"PairCutByTheLiteralLimit", Concat({Ascending(127), Hex("AA AA 01")}),
                 Concat({Hex("7F"), Ascending(127), Hex("AA 01 AA 01")})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataCodec, PacksOnlyTheCountedBytes) {
    const ByteArray input = Hex("41 41 41 42 43");
    ByteArray out(3, kUntouched);
    TRLE codec;
    EXPECT_EQ(codec.CompressData(input, out, 2), 2);
    EXPECT_EQ(out, Hex("FF 41 EE"));
}

// A packed length above 65,535 counts modulo 65,536 in the low half.
TEST(DataCodec, PackedLengthWrapsInTheLowHalf) {
    const ByteArray input = Ascending(65535);
    const ByteArray packed = Pack(input);
    ASSERT_EQ(packed.size(), 65535U + 512U);
    ByteArray out(input.size());
    TRLE codec;
    const TResultPair pair = codec.DecompressData(packed, out);
    EXPECT_EQ(out, input);
    EXPECT_EQ(UnpackedPart(pair), 65535);
    EXPECT_EQ(PackedPart(pair), 511);
}

// ---------------------------------------------------------------- refusals

TEST(DataCodec, CountAboveTheInputIsRefusedBeforeWriting) {
    const ByteArray input = Hex("41 41");
    ByteArray out(10, kUntouched);
    TRLE codec;
    EXPECT_THROW(codec.CompressData(input, out, 3), std::length_error);
    EXPECT_EQ(out, ByteArray(10, kUntouched));
    EXPECT_EQ(codec.GetUnpackedPos(), 0);
    EXPECT_EQ(codec.GetPackedPos(), 0);
}

// The output must hold the largest packed size of the count, even when the
// actual packed data would be shorter.
TEST(DataCodec, OutputShorterThanTheWorstCaseIsRefusedBeforeWriting) {
    const ByteArray input = Repeat(0x41, 128);
    ByteArray shortOut(128, kUntouched);
    TRLE refused;
    EXPECT_THROW(refused.CompressData(input, shortOut, 128), std::length_error);
    EXPECT_EQ(shortOut, ByteArray(128, kUntouched));

    ByteArray exactOut(129, kUntouched);
    TRLE accepted;
    EXPECT_EQ(accepted.CompressData(input, exactOut, 128), 2);
}

TEST(DataCodec, CountOfZeroOrLessPacksNothing) {
    const ByteArray input = Hex("41 42");
    for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        ByteArray out;
        TRLE codec;
        EXPECT_EQ(codec.CompressData(input, out, count), 0) << count;
    }
}

// ---------------------------------------------------------------- unpacking table

struct UnpackCase {
    const char* name;
    ByteArray packed;
    ByteArray expected; // the whole output afterwards; EE marks bytes never written
    std::uint16_t unpacked;
    std::uint16_t consumed;
};

void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class UnpackTable : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackTable, FillsTheOutputAndReportsThePair) {
    const UnpackCase& c = GetParam();
    ByteArray out(c.expected.size(), kUntouched);
    TRLE codec;
    const TResultPair pair = codec.DecompressData(c.packed, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(UnpackedPart(pair), c.unpacked);
    EXPECT_EQ(PackedPart(pair), c.consumed);
}

ByteArray Then(const ByteArray& head, std::size_t untouched) {
    return Concat({head, Repeat(kUntouched, untouched)});
}

INSTANTIATE_TEST_SUITE_P(
    DataCodec, UnpackTable,
    ::testing::Values(
        UnpackCase{"EmptyOutputReadsNothing", Hex("05 41"), {}, 0, 0},
        UnpackCase{"EmptyOutputEmptyPacked", {}, {}, 0, 0},
        UnpackCase{"Header80Gives129", Hex("80 7E"), Repeat(0x7E, 129), 129, 2},
        UnpackCase{"Header80ThenLiteral", Hex("80 41 00 42"), Concat({Repeat(0x41, 129), Hex("42")}), 130, 4},
        UnpackCase{"TwoRepeatPackets", Hex("81 41 FF 41"), Repeat(0x41, 130), 130, 4},
        UnpackCase{"BytesAfterTheLastPacketAreNotRead", Hex("FF 41 00 42 12 34 56"), Hex("41 41 42"), 3, 4},
        // The last packet reaches past the output: cut there, counted whole.
        UnpackCase{"RepeatCutAtTheOutputEnd", Hex("FE 41 00 42"), Hex("41 41"), 2, 2},
        UnpackCase{"LiteralCutAtTheOutputEnd", Hex("03 41 42 43 44 FF 45"), Hex("41 42"), 2, 5},
        UnpackCase{"Header80CutAtTheOutputEnd", Hex("80 41"), Repeat(0x41, 100), 100, 2},
        // The packed array ends first: stop there, report what was done.
        UnpackCase{"PackedEmpty", {}, Then({}, 3), 0, 0},
        UnpackCase{"OnlyALiteralHeader", Hex("03"), Then({}, 4), 0, 1},
        UnpackCase{"LiteralBytesMissing", Hex("03 41 42"), Then(Hex("41 42"), 2), 2, 3},
        UnpackCase{"RepeatValueMissing", Hex("FF 41 FE"), Then(Hex("41 41"), 3), 2, 3},
        UnpackCase{"PackedEndsBetweenPackets", Hex("FF 41"), Then(Hex("41 41"), 3), 2, 2},
        // Only the output length modulo 65,536 counts.
        UnpackCase{"Output65536UnpacksNothing", Hex("00 41"), Then({}, 65536), 0, 0},
        UnpackCase{"Output65537UnpacksOneByte", Hex("00 41 00 42"), Then(Hex("41"), 65536), 1, 2},
        UnpackCase{"Output65538CutsARepeat", Hex("81 41"), Then(Hex("41 41"), 65536), 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Every header byte: 00-7F literal of h + 1 bytes, 80 repeat of 129, 81-FF
// repeat of 257 - h.
TEST(DataCodec, EveryHeaderByteUnpacksToItsLength) {
    for (int h = 0; h < 256; ++h) {
        SCOPED_TRACE(h);
        const bool literal = h <= 0x7F;
        const std::size_t n = literal ? static_cast<std::size_t>(h + 1) : static_cast<std::size_t>(257 - h);
        const ByteArray body = literal ? Ascending(n) : Hex("C3");
        const ByteArray packed = Concat({ByteArray{static_cast<std::uint8_t>(h)}, body});
        ExpectUnpacksTo(packed, literal ? body : Repeat(0xC3, n));
    }
}

// ---------------------------------------------------------------- seeded round trips

enum class Shape { Random, NoRuns, LongRuns, ShortRunsInLiterals, TwoValues, Mixed };

const char* Name(Shape s) {
    switch (s) {
    case Shape::Random:
        return "Random";
    case Shape::NoRuns:
        return "NoRuns";
    case Shape::LongRuns:
        return "LongRuns";
    case Shape::ShortRunsInLiterals:
        return "ShortRunsInLiterals";
    case Shape::TwoValues:
        return "TwoValues";
    case Shape::Mixed:
        return "Mixed";
    }
    return "?";
}

// Appends a run of n copies of a byte that differs from the last byte of out.
void AppendRun(ByteArray& out, std::size_t n, std::mt19937& rng) {
    std::uint8_t value = static_cast<std::uint8_t>(rng());
    if (!out.empty() && value == out.back()) ++value;
    out.insert(out.end(), n, value);
}

ByteArray MakeInput(Shape shape, std::size_t n, std::mt19937& rng) {
    ByteArray out;
    out.reserve(n + 400);
    auto runOf = [&rng](int lo, int hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); };
    while (out.size() < n) {
        switch (shape) {
        case Shape::Random:
            out.push_back(static_cast<std::uint8_t>(rng()));
            break;
        case Shape::NoRuns:
            AppendRun(out, 1, rng);
            break;
        case Shape::LongRuns:
            AppendRun(out, runOf(1, 400), rng);
            break;
        case Shape::ShortRunsInLiterals:
            AppendRun(out, runOf(1, 3), rng);
            break;
        case Shape::TwoValues:
            out.push_back(static_cast<std::uint8_t>(rng() & 1U));
            break;
        case Shape::Mixed: {
            const auto kind = rng() % 4;
            const std::size_t len = kind == 0 ? runOf(1, 300) : runOf(1, 200);
            for (std::size_t i = 0; i < len; ++i) {
                if (kind == 0)
                    AppendRun(out, 1, rng);
                else if (kind == 1)
                    AppendRun(out, runOf(2, 3), rng);
                else if (kind == 2)
                    out.push_back(static_cast<std::uint8_t>(rng() % 3));
            }
            if (kind == 3) AppendRun(out, runOf(120, 260), rng);
            break;
        }
        }
    }
    out.resize(n);
    return out;
}

class DataRoundTrip : public ::testing::TestWithParam<Shape> {};

TEST_P(DataRoundTrip, PacksWithinTheBoundAndUnpacksExactly) {
    const Shape shape = GetParam();
    std::mt19937 rng(20240601U + static_cast<unsigned>(shape));
    std::vector<std::size_t> lengths{0,   1,   2,   3,   4,   126, 127, 128, 129,  130,  131,   255,
                                     256, 257, 258, 383, 384, 385, 511, 512, 1000, 4096, 65535, 65535};
    for (int i = 0; i < 12; ++i)
        lengths.push_back(std::uniform_int_distribution<std::size_t>(0, 65535)(rng));
    for (const std::size_t n : lengths) {
        SCOPED_TRACE(std::string(Name(shape)) + " length " + std::to_string(n));
        const ByteArray input = MakeInput(shape, n, rng);
        const ByteArray packed = Pack(input);
        if (shape == Shape::NoRuns) {
            EXPECT_EQ(static_cast<std::int64_t>(packed.size()),
                      MaxPackedDataSize(static_cast<std::int64_t>(n)));
        }
        ExpectUnpacksTo(packed, input);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(DataCodec, DataRoundTrip,
                         ::testing::Values(Shape::Random, Shape::NoRuns, Shape::LongRuns,
                                           Shape::ShortRunsInLiterals, Shape::TwoValues, Shape::Mixed),
                         [](const auto& info) { return std::string(Name(info.param)); });

} // namespace
} // namespace velmor
