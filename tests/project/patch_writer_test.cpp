// The patch writers on their own: the exact bytes of small patches, the
// refusals of IPS, the CRC-32 seam, and the equal-stretch search they share.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ByteBuilders.h"
#include "GoldenPatches.h"
#include "project/BpsPatch.h"
#include "project/ByteCompare.h"
#include "project/Crc32.h"
#include "project/IpsPatch.h"
#include "project/PatchError.h"

namespace velmor::project {
namespace {

using testing::Concat;
using testing::GoldenPatch;
using testing::Hex;
using testing::Repeat;

class Golden : public ::testing::TestWithParam<GoldenPatch> {};

TEST_P(Golden, WriterGivesExactlyTheseBytes) {
    const GoldenPatch& golden = GetParam();
    EXPECT_EQ(golden.bps ? WriteBpsPatch(golden.source, golden.target)
                         : WriteIpsPatch(golden.source, golden.target),
              golden.patch);
}

INSTANTIATE_TEST_SUITE_P(Patch, Golden, ::testing::ValuesIn(testing::GoldenPatches()),
                         [](const auto& info) { return info.param.name; });

TEST(BpsPatch, MetadataFollowsTheSizes) {
    const ByteArray patch = WriteBpsPatch({}, {}, "note");
    // "BPS1", sizes 0 and 0, metadata size 4, the text, then the CRCs only.
    EXPECT_EQ(ByteArray(patch.begin(), patch.end() - 12), Hex("42 50 53 31 80 80 84 6E 6F 74 65"));
}

TEST(BpsPatch, SharedStretchesCostNoBytes) {
    // A few changed bytes in 4 MiB: the equal stretches are SourceReads.
    ByteArray source = testing::Ascending(4 << 20);
    ByteArray target = source;
    for (const std::size_t at : {std::size_t{0}, std::size_t{12345}, std::size_t{3 << 20}, target.size() - 1})
        target[at] ^= 0xFF;
    EXPECT_LT(WriteBpsPatch(source, target).size(), 64U);
}

TEST(IpsPatch, NoChangeIsAnEmptyPatch) {
    EXPECT_EQ(WriteIpsPatch(Hex("01 02"), Hex("01 02")), Hex("50 41 54 43 48 45 4F 46"));
}

// The refusals, each naming what IPS cannot do, where, and BPS instead.
TEST(IpsPatch, RefusesWhatItCannotExpress) {
    constexpr std::size_t kLimit = std::size_t{1} << 24;
    const auto refusal = [](const ByteArray& source, const ByteArray& target) -> std::string {
        try {
            WriteIpsPatch(source, target);
        } catch (const EPatchError& error) {
            return error.Message();
        }
        return "no refusal";
    };

    const ByteArray big(kLimit + 16, 0);
    ByteArray changedPastLimit = big;
    changedPastLimit[kLimit + 5] = 1;
    EXPECT_EQ(refusal(big, changedPastLimit),
              "IPS cannot hold the change at offset 0x1000005: its offsets end at 16 MiB (0xFFFFFF); write a "
              "BPS patch (.bps) instead.");

    // A change that starts below the mark and runs past it.
    ByteArray straddling = big;
    for (std::size_t at = kLimit - 2; at < kLimit + 2; ++at)
        straddling[at] = 1;
    EXPECT_EQ(refusal(big, straddling),
              "IPS cannot hold the change at offset 0x1000000: its offsets end at 16 MiB (0xFFFFFF); write a "
              "BPS patch (.bps) instead.");

    // Below the mark, a large file still patches.
    ByteArray changedBelowLimit = big;
    changedBelowLimit[kLimit - 1] = 1;
    EXPECT_EQ(WriteIpsPatch(big, changedBelowLimit), Hex("50 41 54 43 48 FF FF FF 00 01 01 45 4F 46"));

    EXPECT_EQ(
        refusal(Hex("01 02 03"), Hex("01 02")),
        "IPS cannot shrink a file: the rebuilt file has 2 bytes, the original 3; write a BPS patch (.bps) "
        "instead.");
    EXPECT_EQ(refusal(ByteArray(kLimit - 1, 0), ByteArray(kLimit + 1, 0)),
              "IPS cannot grow a file past 16 MiB (16777216 bytes): the rebuilt file has 16777217 bytes, the "
              "original 16777215; write a BPS patch (.bps) instead.");
}

TEST(Crc32, IsTheCommonCrc32AndCombines) {
    const ByteArray text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(0, text), 0xCBF43926U);
    EXPECT_EQ(Crc32(0, {}), 0U);
    const std::span<const std::uint8_t> all(text);
    EXPECT_EQ(Crc32(Crc32(0, all.first(4)), all.subspan(4)), 0xCBF43926U);
    EXPECT_EQ(Crc32Combine(Crc32(0, all.first(4)), Crc32(0, all.subspan(4)), 5), 0xCBF43926U);
    EXPECT_EQ(Crc32Combine(Crc32(0, all), 0, 0), 0xCBF43926U);
}

TEST(ByteCompare, CommonPrefixFindsTheFirstDifferenceAtAnyPlace) {
    for (std::size_t size = 0; size <= 40; ++size) {
        const ByteArray a = testing::Ascending(size);
        EXPECT_EQ(CommonPrefix(a, a), size);
        for (std::size_t at = 0; at < size; ++at) {
            ByteArray b = a;
            b[at] ^= 0x80;
            EXPECT_EQ(CommonPrefix(a, b), at) << size << " bytes, differing at " << at;
            // Every start, so that the eight-byte loads are tried at every alignment.
            const std::span<const std::uint8_t> tailA = std::span(a).subspan(at > 9 ? at - 9 : 0);
            const std::span<const std::uint8_t> tailB = std::span(b).subspan(at > 9 ? at - 9 : 0);
            EXPECT_EQ(CommonPrefix(tailA, tailB), at > 9 ? 9U : at);
        }
    }
    EXPECT_EQ(CommonPrefix(Hex("01 02 03"), Hex("01 02")), 2U);
}

TEST(ByteCompare, ChangeEndTakesShortEqualGapsIn) {
    const ByteArray source = Repeat(0, 20);
    // Changed: 2, 4 (gap of 1), 9 (gap of 4); then 10 equal bytes.
    ByteArray target = source;
    target[2] = target[4] = target[9] = 1;
    EXPECT_EQ(ChangeEnd(source, target, 2, 3), 5U);
    EXPECT_EQ(ChangeEnd(source, target, 2, 5), 10U);
    // A gap that reaches the end is not part of the change; bytes past the
    // source's end are.
    EXPECT_EQ(ChangeEnd(source, target, 9, 50), 10U);
    EXPECT_EQ(ChangeEnd(source, Concat({target, Hex("07")}), 9, 50), 21U);
}

} // namespace
} // namespace velmor::project
