// Both decompress methods over random packed bytes into outputs of random
// sizes: they stay inside their arrays (the sanitizer build proves it), keep
// the Result pair consistent with their state, and leave every output byte
// past the unpacked part untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "velmor/Errors.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

ByteArray RandomBytes(std::mt19937& rng, std::size_t maxSize) {
    ByteArray bytes(std::uniform_int_distribution<std::size_t>(0, maxSize)(rng));
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}

std::size_t RandomOutputSize(std::mt19937& rng) {
    // Mostly small; now and then at the 65,536 wrap.
    if (rng() % 16 == 0) return 65534 + rng() % 5;
    return std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
}

bool UntouchedFrom(const ByteArray& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] != kUntouched) return false;
    }
    return true;
}

TEST(DecompressRobustness, DataCodecStaysInsideItsArrays) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const ByteArray packed = RandomBytes(rng, 400);
        ByteArray out(RandomOutputSize(rng), kUntouched);
        TRLE codec;
        const TResultPair pair = codec.DecompressData(packed, out);
        const auto limit = static_cast<std::int32_t>(out.size() % 65536);
        ASSERT_LE(codec.GetUnpackedPos(), limit);
        ASSERT_LE(codec.GetPackedPos(), static_cast<std::int32_t>(packed.size()));
        ASSERT_EQ(UnpackedPart(pair), codec.GetUnpackedPos());
        ASSERT_EQ(PackedPart(pair), codec.GetPackedPos());
        // Either the output is full or the packed array is used up.
        ASSERT_TRUE(codec.GetUnpackedPos() == limit ||
                    codec.GetPackedPos() == static_cast<std::int32_t>(packed.size()));
        ASSERT_TRUE(UntouchedFrom(out, static_cast<std::size_t>(codec.GetUnpackedPos())));
    }
}

TEST(DecompressRobustness, MapCodecStaysInsideItsArrays) {
    std::mt19937 rng(2424);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const ByteArray packed = RandomBytes(rng, 600);
        ByteArray out(RandomOutputSize(rng), kUntouched);
        TRLE codec;
        const auto limit = static_cast<std::int32_t>(out.size() % 65536);
        try {
            const TResultPair pair = codec.DecompressMap(packed, out);
            ASSERT_EQ(UnpackedPart(pair), limit);
            ASSERT_EQ(codec.GetUnpackedPos(), limit / 2);
            ASSERT_LE(PackedPart(pair), packed.size());
        } catch (const EAccessViolation&) {
            ASSERT_LT(codec.GetUnpackedPos(), limit / 2);
            ASSERT_EQ(codec.GetReader()->GetBitPos(), static_cast<std::int32_t>(8 * packed.size()));
        }
        ASSERT_TRUE(UntouchedFrom(out, 2 * static_cast<std::size_t>(codec.GetUnpackedPos())));
    }
}

} // namespace
} // namespace velmor
