// The map codec: the codes CompressMap writes for given words, how
// DecompressMap reads a stream (its length rules, the Result pair, packed maps
// that end too early), bit 15, the counter wrap, and seeded round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteText.h"
#include "velmor/Errors.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

using testing::Concat;
using testing::Hex;
using testing::kOverrunLineBytes;
using testing::RecordingOutput;
using testing::Repeat;
using testing::Words;

constexpr std::uint8_t kUntouched = 0xEE;

std::vector<std::uint16_t> Cleared(std::vector<std::uint16_t> words) {
    for (auto& w : words)
        w &= 0x7FFF;
    return words;
}

// ---------------------------------------------------------------- packing table

struct MapCase {
    const char* name;
    std::vector<std::uint16_t> words;
    ByteArray packed;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint16_t> Counting(std::size_t n) {
    std::vector<std::uint16_t> words(n);
    for (std::size_t i = 0; i < n; ++i)
        words[i] = static_cast<std::uint16_t>(i);
    return words;
}

class MapPackTable : public ::testing::TestWithParam<MapCase> {};

// Packs the words into an output as long as their bytes (as the commands size
// it): the packed bytes first, zero bytes after them. Unpacking gives the
// words back with bit 15 cleared and the pair (byte count, packed bytes).
TEST_P(MapPackTable, PacksToTheseBytesAndBack) {
    const MapCase& c = GetParam();
    const ByteArray input = Words(c.words);
    const auto byteCount = static_cast<std::int32_t>(input.size());
    ByteArray out(input.size(), kUntouched);
    TRLE packer;
    EXPECT_EQ(packer.CompressMap(input, out, byteCount), static_cast<std::int32_t>(c.packed.size()));
    EXPECT_EQ(out, Concat({c.packed, ByteArray(out.size() - c.packed.size())}));
    EXPECT_EQ(packer.GetUnpackedPos(), static_cast<std::int32_t>(c.words.size()));
    EXPECT_EQ(packer.GetSize(), byteCount);

    ByteArray restored(input.size(), kUntouched);
    TRLE unpacker;
    const TResultPair pair = unpacker.DecompressMap(out, restored);
    EXPECT_EQ(restored, Words(Cleared(c.words)));
    EXPECT_EQ(UnpackedPart(pair), input.size());
    EXPECT_EQ(PackedPart(pair), c.packed.size());
    ASSERT_NE(unpacker.GetReader(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    MapCodec, MapPackTable,
    ::testing::Values(
        MapCase{
            "WorkedExample", {0x0000, 0x0001, 0x0001, 0x0002, 0x0123, 0x0123, 0x0003}, Hex("FB 01 23 B0")},
        // 0x8005 then 0x8005 (equal in all 16 bits: 1 0), then 0x0005, which
        // differs from the previous 0x8005 and is a literal again, then 1 1.
        MapCase{"Bit15", {0x8005, 0x8005, 0x0005, 0x0000}, Hex("00 05 80 01 70")},
        // A word equal to the cleared previous word is coded 1 1 when it equals
        // the counter.
        MapCase{"Bit15ThenCounter", {0x8000, 0x0000}, Hex("00 00 C0")},
        MapCase{"FirstWordZeroIsTheCounter", {0x0000}, Hex("C0")},
        // 1 0 is tested after the counter: 0 0 gives 1 1 then 1 0.
        MapCase{"ZeroTwice", {0x0000, 0x0000}, Hex("E0")},
        MapCase{"CountingUpIsAQuarterBytePerWord", Counting(10), Hex("FF FF F0")},
        MapCase{
            "OnlyLiteralsTwoBytesPerWord", {0x1234, 0xF234, 0x7FFF, 0x0567}, Hex("12 34 72 34 7F FF 05 67")},
        MapCase{"ZeroMap", std::vector<std::uint16_t>(1120, 0), Concat({Hex("EA"), Repeat(0xAA, 279)})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- byte counts

struct ByteCountCase {
    const char* name;
    ByteArray words;
    std::int32_t byteCount;
    std::size_t outSize;
    ByteArray expected; // the whole output afterwards
    std::int32_t result;
};

void PrintTo(const ByteCountCase& c, std::ostream* os) { *os << c.name; }

class MapByteCountTable : public ::testing::TestWithParam<ByteCountCase> {};

TEST_P(MapByteCountTable, PacksTheWordsTheByteCountCovers) {
    const ByteCountCase& c = GetParam();
    ByteArray out(c.outSize, kUntouched);
    TRLE packer;
    EXPECT_EQ(packer.CompressMap(c.words, out, c.byteCount), c.result);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MapCodec, MapByteCountTable,
    ::testing::Values(ByteCountCase{"OddCountIgnoresTheLastByte", Hex("12 34 56"), 3, 3, Hex("12 34 00"), 2},
                      ByteCountCase{"WordsArrayMayBeLonger", Hex("00 00 12 34"), 2, 4, Hex("C0 00 00 00"), 1},
                      ByteCountCase{"CountZeroStillClearsTheOutput", Hex("12 34"), 0, 4, Hex("00 00 00 00"),
                                    0},
                      ByteCountCase{"CountOne", Hex("12 34"), 1, 2, Hex("00 00"), 0},
                      ByteCountCase{"NegativeCount", Hex("12 34"), -7, 2, Hex("00 00"), 0},
                      ByteCountCase{"EmptyEverything", {}, 0, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MapCodec, WordsArrayShorterThanTheByteCountIsRefusedBeforeWriting) {
    const ByteArray words = Hex("12 34 56");
    ByteArray out(4, kUntouched);
    TRLE packer;
    EXPECT_THROW(packer.CompressMap(words, out, 4), std::length_error);
    EXPECT_EQ(out, ByteArray(4, kUntouched));
    EXPECT_EQ(packer.GetUnpackedPos(), 0);
}

// 65,537 words 0, 1, ..., 65,535, 0: the counter wraps from 65,535 to 0, so
// every word is coded 1 1.
TEST(MapCodec, CounterWrapsAfter65536Words) {
    std::vector<std::uint16_t> values = Counting(65536);
    values.push_back(0);
    const ByteArray words = Words(values);
    ByteArray out(words.size());
    TRLE packer;
    EXPECT_EQ(packer.CompressMap(words, out, static_cast<std::int32_t>(words.size())), 16385);
    EXPECT_EQ(out, Concat({Repeat(0xFF, 16384), Hex("C0"), ByteArray(words.size() - 16385)}));
}

// An output array too short for the packed words goes through the bit
// writer's overrun handling, with the codec's line output.
TEST(MapCodec, OutputTooShortReportsTheWriterOverrun) {
    const ByteArray words = Hex("12 34 56 78"); // two literals: 32 bits
    {
        ByteArray out(2);
        RecordingOutput output(0);
        TRLE packer(output);
        EXPECT_EQ(packer.CompressMap(words, out, 4), 2);
        EXPECT_EQ(out, Hex("12 34"));
        EXPECT_EQ(output.writes, std::vector<std::string>(16, kOverrunLineBytes));
    }
    {
        ByteArray out(2);
        RecordingOutput output(kFileNotOpenForOutput);
        TRLE packer(output);
        try {
            packer.CompressMap(words, out, 4);
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 105);
        }
        EXPECT_EQ(output.writes.size(), 1U);
    }
}

// ---------------------------------------------------------------- unpacking

struct MapUnpackCase {
    const char* name;
    ByteArray packed;
    ByteArray expected; // the whole output afterwards; EE marks bytes never written
    std::uint16_t unpacked;
    std::uint16_t consumed;
};

void PrintTo(const MapUnpackCase& c, std::ostream* os) { *os << c.name; }

ByteArray Then(const ByteArray& head, std::size_t untouched) {
    return Concat({head, Repeat(kUntouched, untouched)});
}

class MapUnpackTable : public ::testing::TestWithParam<MapUnpackCase> {};

TEST_P(MapUnpackTable, UnpacksAndReportsThePair) {
    const MapUnpackCase& c = GetParam();
    ByteArray out(c.expected.size(), kUntouched);
    TRLE unpacker;
    const TResultPair pair = unpacker.DecompressMap(c.packed, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(UnpackedPart(pair), c.unpacked);
    EXPECT_EQ(PackedPart(pair), c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    MapCodec, MapUnpackTable,
    ::testing::Values(
        MapUnpackCase{"EmptyOutputReadsNothing", {}, {}, 0, 0},
        MapUnpackCase{"BytesAfterTheMapAreNotRead", Hex("FB 01 23 B0 FF FF"),
                      Words({0x0000, 0x0001, 0x0001, 0x0002, 0x0123, 0x0123, 0x0003}), 14, 4},
        // Odd length: the last byte stays, the high half gives the odd length.
        MapUnpackCase{"OddOutputLength", Hex("F0"), Then(Words({0x0000, 0x0001}), 1), 5, 1},
        // Streams the packer never writes still unpack: 1 0 first gives 0, a
        // literal equal to the counter is a literal.
        MapUnpackCase{"RepeatBeforeAnyLiteral", Hex("80"), Words({0x0000}), 2, 1},
        MapUnpackCase{"LiteralEqualToTheCounter", Hex("00 00 C0"), Words({0x0000, 0x0000}), 4, 3},
        MapUnpackCase{"LiteralOfAllOnes", Hex("7F FF B0"), Words({0x7FFF, 0x7FFF, 0x0000}), 6, 3},
        // Only the output length modulo 65,536 counts.
        MapUnpackCase{"Output65536UnpacksNothing", {}, Then({}, 65536), 0, 0},
        MapUnpackCase{"Output65537UnpacksNothing", {}, Then({}, 65537), 1, 0},
        MapUnpackCase{"Output65538UnpacksOneWord", Hex("C0"), Then(Words({0x0000}), 65536), 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct MapOverrunCase {
    const char* name;
    ByteArray packed;
    std::size_t outSize;
    ByteArray expected;
    std::int32_t wordsDone;
};

void PrintTo(const MapOverrunCase& c, std::ostream* os) { *os << c.name; }

class MapOverrunTable : public ::testing::TestWithParam<MapOverrunCase> {};

// A packed map that ends inside a code raises the reader's overrun; the words
// before it stay in the output, the rest of the output is not touched.
TEST_P(MapOverrunTable, RaisesWithTheWordsBeforeInPlace) {
    const MapOverrunCase& c = GetParam();
    ByteArray out(c.outSize, kUntouched);
    TRLE unpacker;
    try {
        unpacker.DecompressMap(c.packed, out);
        ADD_FAILURE() << "no EAccessViolation";
    } catch (const EAccessViolation& e) {
        EXPECT_STREQ(e.what(), "Ошибка! Попытка записи вне границы массива.");
    }
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(unpacker.GetUnpackedPos(), c.wordsDone);
    ASSERT_NE(unpacker.GetReader(), nullptr);
    EXPECT_EQ(unpacker.GetReader()->GetBitPos(), static_cast<std::int32_t>(8 * c.packed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    MapCodec, MapOverrunTable,
    ::testing::Values(MapOverrunCase{"EmptyPackedFailsAtTheFirstBit", {}, 2, Then({}, 2), 0},
                      // 1 1 1 1 1 0 1 1 | 0 000 0001: four words, then a
                      // literal whose value is cut off.
                      MapOverrunCase{"EndsInsideALiteral", Hex("FB 01"), 14,
                                     Then(Words({0x0000, 0x0001, 0x0001, 0x0002}), 6), 4},
                      // Four codes 1 1 fill the byte; the next flag bit is missing.
                      MapOverrunCase{"EndsBetweenCodes", Hex("FF"), 12,
                                     Then(Words({0x0000, 0x0001, 0x0002, 0x0003}), 4), 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- seeded round trips

enum class WordShape { Random15, RandomWithBit15, CountingWithRepeats, FewValues, GridLike };

const char* Name(WordShape s) {
    switch (s) {
    case WordShape::Random15:
        return "Random15";
    case WordShape::RandomWithBit15:
        return "RandomWithBit15";
    case WordShape::CountingWithRepeats:
        return "CountingWithRepeats";
    case WordShape::FewValues:
        return "FewValues";
    case WordShape::GridLike:
        return "GridLike";
    }
    return "?";
}

std::vector<std::uint16_t> MakeWords(WordShape shape, std::size_t n, std::mt19937& rng) {
    std::vector<std::uint16_t> words;
    words.reserve(n);
    std::uint16_t next = 0;
    while (words.size() < n) {
        const auto r = rng();
        switch (shape) {
        case WordShape::Random15:
            words.push_back(static_cast<std::uint16_t>(r & 0x7FFF));
            break;
        case WordShape::RandomWithBit15:
            words.push_back(static_cast<std::uint16_t>(r));
            break;
        case WordShape::CountingWithRepeats:
            // Mostly the next counter value, repeated now and then, some
            // literals (with and without bit 15) in between.
            if (r % 8 == 0)
                words.push_back(static_cast<std::uint16_t>(r >> 8));
            else if (r % 3 == 0 && !words.empty())
                words.push_back(words.back());
            else
                words.push_back(next++);
            break;
        case WordShape::FewValues:
            words.push_back(static_cast<std::uint16_t>((r % 4) * 0x4001));
            break;
        case WordShape::GridLike:
            // Runs of tiles, as in a map column.
            words.insert(words.end(), 1 + r % 12, static_cast<std::uint16_t>((r >> 8) % 300));
            break;
        }
    }
    words.resize(n);
    return words;
}

class MapRoundTrip : public ::testing::TestWithParam<WordShape> {};

TEST_P(MapRoundTrip, UnpacksToTheWordsWithBit15Cleared) {
    const WordShape shape = GetParam();
    std::mt19937 rng(777U + static_cast<unsigned>(shape));
    std::vector<std::size_t> counts{0, 1, 2, 3, 4, 5, 7, 8, 9, 1120, 32767, 32767};
    for (int i = 0; i < 12; ++i)
        counts.push_back(std::uniform_int_distribution<std::size_t>(0, 32767)(rng));
    for (const std::size_t n : counts) {
        SCOPED_TRACE(std::string(Name(shape)) + " words " + std::to_string(n));
        const std::vector<std::uint16_t> values = MakeWords(shape, n, rng);
        const ByteArray words = Words(values);
        ByteArray packed(words.size(), kUntouched);
        TRLE packer;
        const std::int32_t len = packer.CompressMap(words, packed, static_cast<std::int32_t>(words.size()));
        // Between 2 and 16 bits a word, in whole bytes.
        EXPECT_GE(len, static_cast<std::int32_t>((2 * n + 7) / 8));
        EXPECT_LE(len, static_cast<std::int32_t>(2 * n));
        for (std::size_t i = static_cast<std::size_t>(len); i < packed.size(); ++i)
            ASSERT_EQ(packed[i], 0) << i;

        ByteArray restored(words.size(), kUntouched);
        TRLE unpacker;
        const TResultPair pair = unpacker.DecompressMap(packed, restored);
        ASSERT_EQ(restored, Words(Cleared(values)));
        EXPECT_EQ(UnpackedPart(pair), words.size());
        EXPECT_EQ(PackedPart(pair), len);
    }
}

INSTANTIATE_TEST_SUITE_P(MapCodec, MapRoundTrip,
                         ::testing::Values(WordShape::Random15, WordShape::RandomWithBit15,
                                           WordShape::CountingWithRepeats, WordShape::FewValues,
                                           WordShape::GridLike),
                         [](const auto& info) { return std::string(Name(info.param)); });

} // namespace
} // namespace velmor
