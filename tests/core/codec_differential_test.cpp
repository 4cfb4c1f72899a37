// The fast codec against the plain one it replaced: both run on the same
// seeded inputs of every shape, and everything a caller can see must agree:
// the output array byte for byte (including what lies past the packed or
// unpacked part), the return value or Result pair, the unpacked and packed positions and Size, the
// bit reader's final state, the bit writer's overrun lines and any exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteScan.h"
#include "ByteText.h"
#include "CodecOutcome.h"
#include "DataLoops.h"
#include "ReferenceRLE.h"
#include "velmor/Errors.h"
#include "velmor/RLE.h"
#include "x86/Avx2Loops.h"

namespace velmor {
namespace {

using reference::ReferenceRLE;
using testing::Hex;

constexpr std::uint8_t kUntouched = 0xEE;

using Outcome = reference::CodecOutcome;

// Runs the same call on both codecs, over copies of the same output array,
// and compares all they leave behind.
template <class Body> void ExpectSameOnBoth(const ByteArray& output, Body body, int lineResult = 0) {
    const Outcome plain = reference::ObserveCodec<ReferenceRLE>(output, lineResult, body);
    const Outcome fast = reference::ObserveCodec<TRLE>(output, lineResult, body);
    EXPECT_EQ(fast.error, plain.error);
    EXPECT_EQ(fast.result, plain.result);
    EXPECT_EQ(fast.pos, plain.pos);
    EXPECT_EQ(fast.len, plain.len);
    EXPECT_EQ(fast.size, plain.size);
    EXPECT_EQ(fast.readerBitPos, plain.readerBitPos);
    EXPECT_EQ(fast.readerOverrun, plain.readerOverrun);
    EXPECT_EQ(fast.lines.size(), plain.lines.size());
    EXPECT_TRUE(fast.lines == plain.lines);
    ASSERT_EQ(fast.output.size(), plain.output.size());
    const auto diff = std::mismatch(fast.output.begin(), fast.output.end(), plain.output.begin());
    EXPECT_TRUE(diff.first == fast.output.end())
        << "output differs first at byte " << (diff.first - fast.output.begin()) << " of "
        << fast.output.size();
}

// ---- Inputs ----------------------------------------------------------------

std::size_t Pick(std::mt19937& rng, std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
}

// Lengths from 0 to 70,000, mostly short, with the packet sizes and the
// 65,536 wrap well represented.
std::size_t DataLength(std::mt19937& rng) {
    switch (rng() % 8) {
    case 0:
        return Pick(rng, 0, 20);
    case 1:
        return Pick(rng, 120, 300);
    case 2:
        return Pick(rng, 65530, 65540);
    case 3:
        return Pick(rng, 0, 70000);
    default:
        return Pick(rng, 0, 3000);
    }
}

// A run length that lands on the packet boundaries now and then.
std::size_t RunLengthNear(std::mt19937& rng) {
    static const std::size_t kBoundaries[] = {1, 2, 3, 4, 127, 128, 129, 130, 255, 256, 257, 258, 385};
    if (rng() % 2 == 0) return kBoundaries[rng() % std::size(kBoundaries)];
    return Pick(rng, 1, 300);
}

enum class Shape { Random, FewValues, Runs, Mix };

// Bytes of one shape: random; random from 2 or 3 values (pairs and triples
// everywhere); runs of every length; or literals, pairs and runs mixed.
ByteArray DataOf(Shape shape, std::size_t n, std::mt19937& rng) {
    ByteArray bytes;
    bytes.reserve(n + 400);
    const std::uint8_t values = static_cast<std::uint8_t>(2 + rng() % 2);
    while (bytes.size() < n) {
        switch (shape) {
        case Shape::Random:
            bytes.push_back(static_cast<std::uint8_t>(rng()));
            break;
        case Shape::FewValues:
            bytes.push_back(static_cast<std::uint8_t>(rng() % values));
            break;
        case Shape::Runs:
            bytes.insert(bytes.end(), RunLengthNear(rng), static_cast<std::uint8_t>(rng()));
            break;
        case Shape::Mix:
            if (rng() % 3 == 0) {
                bytes.insert(bytes.end(), RunLengthNear(rng), static_cast<std::uint8_t>(rng()));
            } else {
                for (std::size_t i = Pick(rng, 1, 200); i > 0; --i)
                    bytes.insert(bytes.end(), rng() % 4 == 0 ? 2 : 1, static_cast<std::uint8_t>(rng() % 8));
            }
            break;
        }
    }
    bytes.resize(n);
    return bytes;
}

ByteArray AnyData(std::mt19937& rng) { return DataOf(static_cast<Shape>(rng() % 4), DataLength(rng), rng); }

ByteArray PlainPack(const ByteArray& input) {
    ByteArray packed(static_cast<std::size_t>(MaxPackedDataSize(static_cast<std::int64_t>(input.size()))));
    ReferenceRLE codec;
    packed.resize(
        static_cast<std::size_t>(codec.CompressData(input, packed, static_cast<std::int32_t>(input.size()))));
    return packed;
}

// Map words that sit on the code boundaries: the counter, its neighbours, the
// previous word, both with bit 15 flipped, and any word.
ByteArray MapWordsOf(std::size_t words, std::mt19937& rng) {
    std::vector<std::uint16_t> w;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
    const unsigned literalShare = 1 + rng() % 6;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint16_t word = 0;
        const unsigned r = rng() % 10;
        if (r < literalShare) {
            word = rng() % 2 ? static_cast<std::uint16_t>(rng()) : static_cast<std::uint16_t>(rng() % 8);
        } else if (r % 3 == 0) {
            word = static_cast<std::uint16_t>(counter + (rng() % 5 == 0 ? 1 : 0));
        } else if (r % 3 == 1) {
            word = previous;
        } else {
            word = static_cast<std::uint16_t>((rng() % 2 ? previous : counter) ^ 0x8000);
        }
        if (word == counter) ++counter;
        previous = word;
        w.push_back(word);
    }
    return testing::Words(w);
}

std::size_t WordCount(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0:
        return Pick(rng, 0, 12);
    case 1:
        return Pick(rng, 32760, 32770);
    default:
        return Pick(rng, 0, 3000);
    }
}

ByteArray PlainPackMap(const ByteArray& words) {
    ByteArray packed(words.size());
    ReferenceRLE codec;
    packed.resize(
        static_cast<std::size_t>(codec.CompressMap(words, packed, static_cast<std::int32_t>(words.size()))));
    return packed;
}

// ---- Data codec ------------------------------------------------------------

// The loops the codec runs, for as long as the setting lives.
class LoopSetting {
public:
    explicit LoopSetting(const loops::DataLoops& use) : previous_(loops::Use(use)) {}
    ~LoopSetting() { loops::Use(previous_); }
    LoopSetting(const LoopSetting&) = delete;
    LoopSetting& operator=(const LoopSetting&) = delete;

private:
    loops::DataLoops previous_;
};

// Each case runs once on the processor's fastest loops (AVX2 where it has
// them) and once on the portable ones.
const loops::DataLoops& LoopsFor(bool fastest) { return fastest ? loops::Fastest() : loops::Portable(); }

std::string LoopName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "FastestWhereAvailable" : "Portable";
}

// The processor's own packing loop is the fastest where this build has it
// and the processor runs it (also on Windows, where the same switch runs
// under wine); elsewhere the portable one is. The unpacking loop is the one
// the trial chose, always one that the processor runs.
TEST(DataLoops, TheProcessorsOwnLoopsAreChosenWhereItRunsThem) {
#if VELMOR_HAS_AVX2_LOOPS
    EXPECT_EQ(loops::Fastest().pack == &loops::x86::PackAvx2, loops::x86::ProcessorHasAvx2AndBmi());
#else
    EXPECT_EQ(loops::Fastest().pack, loops::Portable().pack);
#endif
    const auto variants = loops::UnpackVariants();
    const auto chosen = std::find_if(variants.begin(), variants.end(), [](const loops::UnpackVariant& v) {
        return v.loop == loops::Fastest().unpack;
    });
    ASSERT_NE(chosen, variants.end());
    EXPECT_TRUE(chosen->runsHere());
    EXPECT_STREQ(loops::NameOf(loops::Fastest().unpack), chosen->name);
}

class CompressDataLoop : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(CodecDifferential, CompressDataLoop, ::testing::Values(true, false), LoopName);

TEST_P(CompressDataLoop, AgreesOnEveryShape) {
    const LoopSetting setting(LoopsFor(GetParam()));
    std::mt19937 rng(1101);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        const ByteArray input = AnyData(rng);
        auto count = static_cast<std::int32_t>(input.size());
        std::size_t room = static_cast<std::size_t>(MaxPackedDataSize(count));
        switch (rng() % 10) {
        case 0:
            room += Pick(rng, 1, 50);
            break; // longer than needed
        case 1:
            room -= std::min<std::size_t>(room, 1);
            break; // one byte short: refused
        case 2:
            count -= static_cast<std::int32_t>(Pick(rng, 0, input.size()));
            break; // a prefix
        case 3:
            count = -static_cast<std::int32_t>(rng() % 3);
            break; // nothing to pack
        case 4:
            ++count;
            break; // beyond the input: refused
        default:
            break;
        }
        // Now and then the codec has already unpacked something, so that
        // packing starts from other positions than 0.
        const bool primed = rng() % 8 == 0;
        const auto primedOutput = static_cast<std::size_t>(rng() % 7);
        const ByteArray primer = Hex("02 41 42 43 FE 44");
        ExpectSameOnBoth(ByteArray(room, kUntouched), [&](auto& codec, ByteArray& out) -> std::int64_t {
            if (primed) {
                ByteArray scratch(primedOutput);
                codec.DecompressData(primer, scratch);
            }
            return codec.CompressData(input, out, count);
        });
        if (HasFailure()) return;
    }
}

// Each unpacking loop of the build in turn (those that copy long literals
// with the C library, rep movsb or moves of 16, 32 or 64 bytes), skipped on a
// processor that does not run it.
class DecompressDataLoop : public ::testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(CodecDifferential, DecompressDataLoop,
                         ::testing::Range(std::size_t{0}, loops::UnpackVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : std::string(loops::UnpackVariants()[info.param].name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             return name;
                         });

TEST_P(DecompressDataLoop, AgreesOnWholeCutAndForeignPackets) {
    const loops::UnpackVariant& variant = loops::UnpackVariants()[GetParam()];
    if (!variant.runsHere()) GTEST_SKIP() << "the processor does not run " << variant.name;
    const LoopSetting setting({loops::Fastest().pack, variant.loop});
    std::mt19937 rng(1102);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        const ByteArray input = AnyData(rng);
        ByteArray packed = PlainPack(input);
        switch (rng() % 6) {
        case 0:
            packed.resize(Pick(rng, 0, packed.size()));
            break; // cut anywhere
        case 1:    // followed by more bytes, as when more of a file is read
            for (std::size_t i = Pick(rng, 1, 300); i > 0; --i)
                packed.push_back(static_cast<std::uint8_t>(rng()));
            break;
        case 2: // bytes that no packer wrote, 80 headers included
            for (auto& b : packed)
                b = static_cast<std::uint8_t>(rng());
            break;
        default:
            break;
        }
        std::size_t outSize = input.size();
        switch (rng() % 6) {
        case 0:
            outSize = Pick(rng, 0, input.size());
            break; // shorter: the last packet is cut
        case 1:
            outSize += Pick(rng, 1, 400);
            break; // longer than the packets
        case 2:
            outSize = 65535 + rng() % 3;
            break; // at the 65,536 wrap
        default:
            break;
        }
        ExpectSameOnBoth(ByteArray(outSize, kUntouched), [&](auto& codec, ByteArray& out) -> std::int64_t {
            return codec.DecompressData(packed, out);
        });
        if (HasFailure()) return;
    }
}

// The 16-byte compares that find a literal's end against the byte loop that
// processors without them use, on bytes of 1 to 3 values and on any bytes.
TEST(CodecDifferential, EqualNeighbourMaskAgreesWithItsPlainForm) {
    std::mt19937 rng(1107);
    for (int round = 0; round < 2000; ++round) {
        const auto values = static_cast<unsigned>(round % 4 == 0 ? 256 : 1 + rng() % 3);
        std::uint8_t bytes[65];
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng() % values);
        ASSERT_EQ(scan::EqualNeighbours(bytes), scan::EqualNeighboursPlain(bytes)) << "round " << round;
    }
}

TEST(CodecDifferential, DataCodecOnOneArrayAsSourceAndDestination) {
    std::mt19937 rng(1103);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ByteArray both = AnyData(rng);
        both.resize(std::max<std::size_t>(both.size(), 4));
        const auto count = static_cast<std::int32_t>(both.size() * 9 / 10);
        ExpectSameOnBoth(
            both, [&](auto& codec, ByteArray& a) -> std::int64_t { return codec.CompressData(a, a, count); });
        ExpectSameOnBoth(
            both, [&](auto& codec, ByteArray& a) -> std::int64_t { return codec.DecompressData(a, a); });
        if (HasFailure()) return;
    }
}

// Packing over plain memory: the same packets as into a Byte array, nothing
// written past the given output, and the same refusal when it is too short.
TEST(CodecDifferential, CompressDataOverMemoryOutsideAByteArray) {
    std::mt19937 rng(1107);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const ByteArray input = AnyData(rng);
        const auto count = static_cast<std::int32_t>(input.size());
        const auto room = static_cast<std::size_t>(MaxPackedDataSize(count));
        std::vector<std::uint8_t> memory(room + 16, kUntouched);
        TRLE codec;
        const std::int32_t len =
            codec.CompressData(std::span<const std::uint8_t>(input), std::span(memory.data(), room), count);
        ASSERT_EQ(ByteArray(memory.begin(), memory.begin() + len), PlainPack(input));
        ASSERT_TRUE(
            std::all_of(memory.begin() + len, memory.end(), [](std::uint8_t b) { return b == kUntouched; }));
        if (count > 0) {
            TRLE shortOne;
            EXPECT_THROW(shortOne.CompressData(std::span<const std::uint8_t>(input),
                                               std::span(memory.data(), room - 1), count),
                         std::length_error);
        }
    }
}

// ---- Map codec -------------------------------------------------------------

TEST(CodecDifferential, CompressMapAgreesIncludingOverruns) {
    std::mt19937 rng(1104);
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE(round);
        const ByteArray words = MapWordsOf(WordCount(rng), rng);
        auto byteCount = static_cast<std::int32_t>(words.size());
        std::size_t outSize = words.size();
        int lineResult = 0;
        switch (rng() % 8) {
        case 0:
            --byteCount;
            break; // odd
        case 1:
            outSize += Pick(rng, 1, 40);
            break; // longer
        case 2:
            outSize = PlainPackMap(words).size() - std::min<std::size_t>(1, words.size());
            break;
        case 3: // short outputs: the writer's overrun lines, or its I/O error
            outSize = Pick(rng, 0, std::min<std::size_t>(outSize, 64));
            lineResult = rng() % 2 ? kFileNotOpenForOutput : 0;
            break;
        case 4:
            byteCount = -static_cast<std::int32_t>(rng() % 3);
            break;
        case 5:
            byteCount += 2;
            break; // more words than the array holds: refused
        default:
            break;
        }
        if (outSize < words.size() / 4 && lineResult == 0 && words.size() > 4000) outSize = words.size();
        ExpectSameOnBoth(
            ByteArray(outSize, kUntouched),
            [&](auto& codec, ByteArray& out) -> std::int64_t {
                return codec.CompressMap(words, out, byteCount);
            },
            lineResult);
        if (HasFailure()) return;
    }
}

TEST(CodecDifferential, DecompressMapAgreesIncludingOverruns) {
    std::mt19937 rng(1105);
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE(round);
        const ByteArray words = MapWordsOf(WordCount(rng), rng);
        ByteArray packed = PlainPackMap(words);
        switch (rng() % 6) {
        case 0:
            packed.resize(Pick(rng, 0, packed.size()));
            break; // ends inside a code
        case 1:
            packed.resize(packed.size() - std::min<std::size_t>(1, packed.size()));
            break;
        case 2:
            for (auto& b : packed)
                b = static_cast<std::uint8_t>(rng());
            break;
        case 3:
            for (std::size_t i = Pick(rng, 1, 20); i > 0; --i)
                packed.push_back(static_cast<std::uint8_t>(rng()));
            break;
        default:
            break;
        }
        std::size_t outSize = words.size();
        switch (rng() % 6) {
        case 0:
            outSize += 1;
            break; // odd: the last byte stays
        case 1:
            outSize = Pick(rng, 0, outSize);
            break;
        case 2:
            outSize = 65535 + rng() % 3;
            break;
        default:
            break;
        }
        ExpectSameOnBoth(ByteArray(outSize, kUntouched), [&](auto& codec, ByteArray& out) -> std::int64_t {
            return codec.DecompressMap(packed, out);
        });
        if (HasFailure()) return;
    }
}

TEST(CodecDifferential, MapCodecOnOneArrayAsSourceAndDestination) {
    std::mt19937 rng(1106);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const ByteArray words = MapWordsOf(Pick(rng, 0, 400), rng);
        ExpectSameOnBoth(words, [&](auto& codec, ByteArray& a) -> std::int64_t {
            return codec.CompressMap(a, a, static_cast<std::int32_t>(a.size()));
        });
        ExpectSameOnBoth(PlainPackMap(words), [&](auto& codec, ByteArray& a) -> std::int64_t {
            return codec.DecompressMap(a, a);
        });
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace velmor
