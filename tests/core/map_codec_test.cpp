#include <gtest/gtest.h>

#include "velmor/RLE.h"

namespace velmor {
namespace {

TEST(MapCodec, WorkedExamplePacksAndUnpacks) {
    const ByteArray words{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x01, 0x23, 0x01, 0x23, 0x00, 0x03};
    ByteArray packed(words.size(), 0xEE);
    TRLE packer;
    EXPECT_EQ(packer.CompressMap(words, packed, 14), 4);
    EXPECT_EQ(packed, (ByteArray{0xFB, 0x01, 0x23, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    ByteArray out(14);
    TRLE unpacker;
    const TResultPair pair = unpacker.DecompressMap(packed, out);
    EXPECT_EQ(UnpackedPart(pair), 14);
    EXPECT_EQ(PackedPart(pair), 4);
    EXPECT_EQ(out, words);
}

} // namespace
} // namespace velmor
