// The check that the data codec's tests share: packed bytes unpack with the
// window's unpacker to exactly the bytes expected, taking every packed byte
// and no byte after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ByteText.h"
#include "velmor/RLE.h"

namespace velmor::testing {

// Unpacks packed into a fresh output of expected.size() bytes and checks that
// it gives expected back with the pair (that size, packed.size()) and the
// codec's positions there, also when further bytes follow the packets.
inline void ExpectUnpacksTo(const ByteArray& packed, const ByteArray& expected) {
    constexpr std::uint8_t untouched = 0xEE;
    for (const ByteArray& tail : {ByteArray{}, Hex("00 41 81 7F")}) {
        const ByteArray withTail = Concat({packed, tail});
        ByteArray out(expected.size(), untouched);
        TRLE codec;
        const TResultPair pair = codec.DecompressData(withTail, out);
        ASSERT_EQ(out, expected) << "tail of " << tail.size();
        EXPECT_EQ(UnpackedPart(pair), expected.size() % 65536);
        EXPECT_EQ(PackedPart(pair), packed.size() % 65536);
        EXPECT_EQ(codec.GetUnpackedPos(), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(codec.GetPackedPos(), static_cast<std::int32_t>(packed.size()));
    }
}

} // namespace velmor::testing
