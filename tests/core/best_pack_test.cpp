// The shortest packing, CompressDataBest: as short as an exhaustive search
// over every packet sequence, identical to a plain search with the same tie
// rule, never longer than CompressData, and always unpacking back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteText.h"
#include "DataUnpackCheck.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor {
namespace {

using testing::Ascending;
using testing::Concat;
using testing::ExpectUnpacksTo;
using testing::Hex;
using testing::Repeat;

constexpr std::uint8_t kUntouched = 0xEE;

// Packs input whole with CompressDataBest into an output of the largest packed
// size and three bytes more, and returns the packed bytes; checks that the
// working space after them is cleared and that no byte beyond it changed.
ByteArray PackBest(const ByteArray& input) {
    const auto count = static_cast<std::int32_t>(input.size());
    const auto worst = static_cast<std::size_t>(MaxPackedDataSize(count));
    ByteArray out(worst + 3, kUntouched);
    const auto len = static_cast<std::size_t>(CompressDataBest(input, out, count));
    EXPECT_EQ(ByteArray(out.begin() + static_cast<std::ptrdiff_t>(len), out.end()),
              Concat({ByteArray(worst - len, 0), Repeat(kUntouched, 3)}));
    out.resize(len);
    return out;
}

ByteArray PackFixed(const ByteArray& input) {
    const auto count = static_cast<std::int32_t>(input.size());
    ByteArray out(static_cast<std::size_t>(MaxPackedDataSize(count)));
    TRLE codec;
    out.resize(static_cast<std::size_t>(codec.CompressData(input, out, count)));
    return out;
}

// The length of the shortest packing of input[at, end), by trying every packet
// sequence: each first packet (every literal, every repeat the bytes allow)
// followed by the shortest packing of what is left, found the same way.
std::size_t BruteForceShortest(const ByteArray& input, std::size_t at) {
    if (at == input.size()) return 0;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (std::size_t n = 1; n <= 128 && at + n <= input.size(); ++n)
        best = std::min(best, 1 + n + BruteForceShortest(input, at + n));
    for (std::size_t n = 2; n <= 129 && at + n <= input.size() && input[at + n - 1] == input[at]; ++n)
        best = std::min(best, 2 + BruteForceShortest(input, at + n));
    return best;
}

// The plain twin of CompressDataBest: the same search without the sliding
// window, trying every packet at every position (129 times the work), with the
// same tie rule: a repeat before a literal, a longer packet before a shorter.
ByteArray PlainShortest(const ByteArray& input) {
    const std::size_t n = input.size();
    std::vector<std::size_t> rest(n + 1, 0);
    std::vector<std::uint8_t> header(n);
    for (std::size_t i = n; i-- > 0;) {
        rest[i] = std::numeric_limits<std::size_t>::max();
        std::size_t run = 1;
        while (run < 129 && i + run < n && input[i + run] == input[i])
            ++run;
        for (std::size_t r = run; r >= 2; --r) {
            if (2 + rest[i + r] < rest[i]) {
                rest[i] = 2 + rest[i + r];
                header[i] = static_cast<std::uint8_t>(257 - r);
            }
        }
        for (std::size_t k = std::min<std::size_t>(128, n - i); k >= 1; --k) {
            if (1 + k + rest[i + k] < rest[i]) {
                rest[i] = 1 + k + rest[i + k];
                header[i] = static_cast<std::uint8_t>(k - 1);
            }
        }
    }
    ByteArray packed;
    for (std::size_t i = 0; i < n;) {
        packed.push_back(header[i]);
        if (header[i] < 0x80) {
            const std::size_t k = header[i] + 1U;
            packed.insert(packed.end(), input.begin() + static_cast<std::ptrdiff_t>(i),
                          input.begin() + static_cast<std::ptrdiff_t>(i + k));
            i += k;
        } else {
            packed.push_back(input[i]);
            i += 257U - header[i];
        }
    }
    return packed;
}

// ---------------------------------------------------------------- exhaustive

// Every input of up to 10 bytes over three letters (88,573 inputs): as short
// as the exhaustive search, identical to the plain twin, and unpacking back.
TEST(BestPack, MatchesTheExhaustiveSearchOnEveryShortInput) {
    const std::uint8_t letters[] = {'A', 'B', 'C'};
    for (std::size_t length = 0; length <= 10; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            ByteArray input(length);
            for (std::size_t i = 0; i < length; ++i)
                input[i] = letters[digits[i]];
            const ByteArray packed = PackBest(input);
            ASSERT_EQ(packed.size(), BruteForceShortest(input, 0)) << std::string(input.begin(), input.end());
            ASSERT_EQ(packed, PlainShortest(input)) << std::string(input.begin(), input.end());
            ExpectUnpacksTo(packed, input);

            std::size_t d = 0;
            while (d < length && ++digits[d] == 3)
                digits[d++] = 0;
            if (d == length) break;
        }
    }
}

// Runs at the packet limits, alone and between other bytes, where the fixed
// rule (no repeat of 129) loses and the window and ring of the search turn.
TEST(BestPack, RunsAroundThePacketLimitsAreShortest) {
    for (const std::size_t run : {2U, 3U, 127U, 128U, 129U, 130U, 131U, 256U, 257U, 258U, 259U, 387U, 388U}) {
        for (const ByteArray& input : {Repeat('A', run), Concat({Hex("42"), Repeat('A', run), Hex("43")}),
                                       Concat({Ascending(127), Repeat(0x7E, run), Ascending(130)})}) {
            SCOPED_TRACE("run of " + std::to_string(run) + " in " + std::to_string(input.size()) + " bytes");
            const ByteArray packed = PackBest(input);
            EXPECT_EQ(packed, PlainShortest(input));
            ExpectUnpacksTo(packed, input);
        }
        // A run alone needs one repeat per 129 bytes (a last single byte as a
        // 1-byte literal): 2 bytes each.
        EXPECT_EQ(PackBest(Repeat('A', run)).size(), 2 * ((run + 128) / 129)) << run;
    }
}

// ---------------------------------------------------------------- exact bytes

struct BestCase {
    const char* name;
    ByteArray input;
    ByteArray packed;
};

void PrintTo(const BestCase& c, std::ostream* os) { *os << c.name; }

class BestTable : public ::testing::TestWithParam<BestCase> {};

// The packets chosen, ties included, so that the output stays the same from
// one version to the next.
TEST_P(BestTable, PacksToTheseBytes) {
    const BestCase& c = GetParam();
    EXPECT_EQ(PackBest(c.input), c.packed);
    ExpectUnpacksTo(c.packed, c.input);
}

INSTANTIATE_TEST_SUITE_P(BestPack, BestTable,
                         ::testing::Values(BestCase{"Empty", {}, {}},
                                           BestCase{"OneByte", Hex("41"), Hex("00 41")},
                                           BestCase{"Pair", Hex("41 41"), Hex("FF 41")},
                                           // Ties between a repeat and a literal go to the repeat;
                                           // between two literals to the longer one.
                                           BestCase{"PairThenOne", Hex("41 41 42"), Hex("FF 41 00 42")},
                                           BestCase{"OneThenPair", Hex("41 42 42"), Hex("02 41 42 42")},
                                           BestCase{"Run129", Repeat('A', 129), Hex("80 41")},
                                           BestCase{"Run130", Repeat('A', 130), Hex("80 41 00 41")},
                                           BestCase{"Run258", Repeat('A', 258), Hex("80 41 80 41")},
                                           // A literal of 128 then one more byte: no shorter way.
                                           BestCase{"Distinct129", Ascending(129),
                                                    Concat({Hex("7F"), Ascending(128), Hex("00 80")})}),
                         [](const ::testing::TestParamInfo<BestCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- random

// Seeded inputs of many shapes and lengths: identical to the plain twin, never
// longer than the fixed rule, unpacking back.
TEST(BestPack, RandomInputsAreNeverLongerThanTheFixedRule) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        const std::size_t length = round < 280 ? rng() % 600 : rng() % 65536;
        const unsigned alphabet = 1 + rng() % 6;
        const unsigned maxRun = 1 + rng() % 300;
        ByteArray input;
        while (input.size() < length) {
            const std::size_t run = rng() % 3 == 0 ? 1 + rng() % maxRun : 1;
            input.insert(input.end(), std::min(run, length - input.size()),
                         static_cast<std::uint8_t>(alphabet == 6 ? rng() : rng() % alphabet));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const ByteArray best = PackBest(input);
        ASSERT_EQ(best, PlainShortest(input));
        EXPECT_LE(best.size(), PackFixed(input).size());
        ExpectUnpacksTo(best, input);
    }
}

// ---------------------------------------------------------------- refusals

TEST(BestPack, RefusesWhatCompressDataRefusesBeforeWriting) {
    const ByteArray input = Repeat('A', 128);
    ByteArray out(200, kUntouched);
    EXPECT_THROW(CompressDataBest(input, out, 129), std::length_error);
    EXPECT_EQ(out, ByteArray(200, kUntouched));

    // The largest packed size is needed even though 2 bytes would do.
    ByteArray shortOut(128, kUntouched);
    EXPECT_THROW(CompressDataBest(input, shortOut, 128), std::length_error);
    EXPECT_EQ(shortOut, ByteArray(128, kUntouched));
    ByteArray exactOut(129, kUntouched);
    EXPECT_EQ(CompressDataBest(input, exactOut, 128), 2);

    for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        ByteArray none;
        EXPECT_EQ(CompressDataBest(input, none, count), 0) << count;
    }
}

// A count below the input's length packs only the first count bytes.
TEST(BestPack, PacksOnlyTheFirstCountBytes) {
    const ByteArray input = Concat({Repeat('A', 5), Hex("42 43")});
    ByteArray out(10, kUntouched);
    ASSERT_EQ(CompressDataBest(input, out, 6), 4);
    EXPECT_EQ(ByteArray(out.begin(), out.begin() + 4), Hex("FC 41 00 42"));
}

// ---------------------------------------------------------------- maps

std::vector<std::uint16_t> WordsOf(const ByteArray& bytes) {
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return words;
}

ByteArray BytesOf(const std::vector<std::uint16_t>& words) { return testing::Words(words); }

struct PackedMap {
    ByteArray packed;   // the packed bytes alone
    ByteArray unpacked; // what DecompressMap gives back from them
};

template <typename Packer> PackedMap PackMapWith(const ByteArray& words, Packer pack) {
    ByteArray out(words.size(), kUntouched);
    const auto len = static_cast<std::size_t>(pack(words, out, static_cast<std::int32_t>(words.size())));
    EXPECT_EQ(ByteArray(out.begin() + static_cast<std::ptrdiff_t>(len), out.end()),
              ByteArray(out.size() - len, 0))
        << "the output after the packed bytes is not cleared";
    out.resize(len);
    ByteArray back(words.size() & ~std::size_t{1});
    TRLE codec;
    EXPECT_EQ(PackedPart(codec.DecompressMap(out, back)), len);
    return {out, back};
}

PackedMap PackMapFixed(const ByteArray& words) {
    return PackMapWith(words, [](const ByteArray& in, ByteArray& out, std::int32_t n) {
        TRLE codec;
        return codec.CompressMap(in, out, n);
    });
}

PackedMap PackMapBest(const ByteArray& words) { return PackMapWith(words, CompressMapBest); }

// The fewest bits of any code stream that unpacks to targets, by trying every
// code the unpacker takes for each word from every counter value reachable:
// 1 1 when the word is the counter, 1 0 when it is the word before (0 before
// the first), a literal when bit 15 is clear.
std::size_t ShortestMapBits(const std::vector<std::uint16_t>& targets) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> bits(targets.size() + 1, kNone); // by counter value
    bits[0] = 0;
    std::uint16_t previous = 0;
    for (const std::uint16_t t : targets) {
        std::vector<std::size_t> next(bits.size(), kNone);
        for (std::size_t c = 0; c + 1 < bits.size(); ++c) {
            if (bits[c] == kNone) continue;
            if (t == c) next[c + 1] = std::min(next[c + 1], bits[c] + 2);
            if (t == previous) next[c] = std::min(next[c], bits[c] + 2);
            if (t < 0x8000) next[c] = std::min(next[c], bits[c] + 16);
        }
        bits.swap(next);
        previous = t;
    }
    return *std::min_element(bits.begin(), bits.end());
}

// Packs words both ways and checks that the shortest stream unpacks to what
// the window's does, is never longer, and is as short as the search over
// every code stream; returns the bytes saved.
std::size_t ExpectShortestMap(const ByteArray& words) {
    const PackedMap fixed = PackMapFixed(words);
    const PackedMap best = PackMapBest(words);
    EXPECT_EQ(best.unpacked, fixed.unpacked);
    EXPECT_LE(best.packed.size(), fixed.packed.size());
    EXPECT_EQ(best.packed.size(), (ShortestMapBits(WordsOf(fixed.unpacked)) + 7) / 8);
    return fixed.packed.size() - best.packed.size();
}

// Every sequence of up to 7 words over 0, 1, 2 and 8000 (which unpacks to 0).
TEST(BestMap, MatchesTheSearchOverEveryCodeStreamOnEveryShortInput) {
    const std::uint16_t letters[] = {0, 1, 2, 0x8000};
    std::size_t saved = 0;
    for (std::size_t length = 0; length <= 7; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            std::vector<std::uint16_t> words(length);
            for (std::size_t i = 0; i < length; ++i)
                words[i] = letters[digits[i]];
            SCOPED_TRACE(::testing::PrintToString(words));
            saved += ExpectShortestMap(BytesOf(words));
            if (::testing::Test::HasFailure()) return;

            std::size_t d = 0;
            while (d < length && ++digits[d] == 4)
                digits[d++] = 0;
            if (d == length) break;
        }
    }
    EXPECT_GT(saved, 0U);
}

struct MapCase {
    const char* name;
    std::vector<std::uint16_t> words;
    ByteArray packed;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class BestMapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(BestMapTable, PacksToTheseBytes) {
    const MapCase& c = GetParam();
    EXPECT_EQ(PackMapBest(BytesOf(c.words)).packed, c.packed);
    ExpectShortestMap(BytesOf(c.words));
}

INSTANTIATE_TEST_SUITE_P(BestMap, BestMapTable,
                         ::testing::Values(
                             // The window: 1 1, literal 5, literal 0 (34 bits). Held: 1 0, literal
                             // 5, 1 1 (20 bits).
                             MapCase{"LeadingZeroHeld", {0, 5, 0}, Hex("80 01 70")},
                             // Holding would cost the counter run 1, 2, 3: the window's stream stays.
                             MapCase{"CounterRunKept", {0, 1, 2, 3}, Hex("FF")},
                             // 8005 unpacks to 5: the second word is the one before.
                             MapCase{"BitFifteenGone", {0x8005, 0x0005}, Hex("00 05 80")},
                             MapCase{"Empty", {}, {}}),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                             return std::string(info.param.name);
                         });

// Whole grids of the kinds that levels hold, seeded: never longer, and as
// short as the search over every code stream.
TEST(BestMap, SeededGridsAreShortest) {
    std::mt19937 rng(1120);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint16_t> words(1120, static_cast<std::uint16_t>(round % 3 == 0 ? 0 : rng() % 50));
        for (int i = 0, n = static_cast<int>(rng() % 60); i < n; ++i) {
            const std::size_t at = rng() % words.size();
            const std::uint16_t tile = static_cast<std::uint16_t>(round % 5 == 0 ? rng() : rng() % 40);
            for (std::size_t k = at; k < std::min(words.size(), at + rng() % 12); ++k)
                words[k] = tile;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectShortestMap(BytesOf(words));
    }
}

// Beyond 32,767 words the counter may reach bit 15: the window's stream.
TEST(BestMap, LongWordRunsKeepTheWindowsStream) {
    std::vector<std::uint16_t> words(40000);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i % 3 == 0 ? 0 : i);
    ByteArray fixed(words.size() * 2);
    ByteArray best(words.size() * 2);
    TRLE codec;
    const std::int32_t n = codec.CompressMap(BytesOf(words), fixed, static_cast<std::int32_t>(fixed.size()));
    EXPECT_EQ(CompressMapBest(BytesOf(words), best, static_cast<std::int32_t>(best.size())), n);
    EXPECT_EQ(best, fixed);
}

TEST(BestMap, RefusesWordsShorterThanTheCount) {
    const ByteArray words = Hex("00 00 00 01");
    ByteArray out(10, kUntouched);
    EXPECT_THROW(CompressMapBest(words, out, 6), std::length_error);
    EXPECT_EQ(out, ByteArray(10, kUntouched));
    EXPECT_EQ(CompressMapBest(words, out, 5), 1); // the odd byte is ignored
    EXPECT_EQ(out, Concat({Hex("F0"), ByteArray(9, 0)}));
}

} // namespace
} // namespace velmor
