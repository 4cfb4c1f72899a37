// The patch writers on their own: the exact bytes of small patches, the
// refusals of IPS, the CRC-32 seam, and the equal-stretch search they share.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ByteBuilders.h"
#include "GoldenPatches.h"
#include "project/BpsPatch.h"
#include "project/ByteCompare.h"
#include "project/Crc32.h"
#include "project/FileBytes.h"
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

// The writers from a file and its edits (what build --patch streams) give
// the bytes that the writers from the two whole files give.
ByteArray Rebuilt(const ByteArray& source, const std::vector<FileEdit>& edits) {
    ByteArray target = source;
    for (const FileEdit& edit : edits)
        std::copy(edit.bytes.begin(), edit.bytes.end(), target.begin() + edit.offset);
    return target;
}

// The IPS patch, or its refusal's message.
std::string IpsOrRefusal(const std::function<ByteArray()>& write) {
    try {
        const ByteArray patch = write();
        return std::string(patch.begin(), patch.end());
    } catch (const EPatchError& e) {
        return e.Message();
    }
}

TEST_P(Golden, WriterFromEditsGivesTheSameBytes) {
    const GoldenPatch& golden = GetParam();
    if (golden.source.size() != golden.target.size() || golden.source.empty()) GTEST_SKIP();
    MemoryBytes source(golden.source);
    const std::vector<FileEdit> edits{{0, golden.target}};
    EXPECT_EQ(golden.bps ? WriteBpsPatch(source, edits) : WriteIpsPatch(source, edits), golden.patch);
}

TEST(PatchFromEdits, GivesTheWholeFilesPatchForEveryShapeOfEdit) {
    std::mt19937 rng(27);
    auto random = [&](std::size_t count) {
        ByteArray bytes(count);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(rng() % 4); // equal bytes by chance, short equal gaps
        return bytes;
    };
    constexpr std::size_t kEof = 0x454F46;
    constexpr std::size_t kLimit = std::size_t{1} << 24;
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<std::size_t> offsets; // an edit at each
    };
    const std::vector<Case> cases = {
        {"none", 5000, {}},
        {"scattered", 200'000, {0, 41, 4000, 4100, 4141, 70'000, 199'950}},
        {"adjacent", 100'000, {1000, 1040, 1080, 1120}},
        {"at the EOF mark", kEof + 5000, {kEof - 100, kEof, kEof + 200}},
        {"a byte before the EOF mark", kEof + 5000, {kEof - 1}},
        {"a run across the EOF mark", kEof + 5000, {kEof - 130, kEof - 30}},
        {"past 16 MiB", kLimit + 4000, {100, kLimit - 20, kLimit + 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteArray source = random(c.size);
        std::vector<ByteArray> bytes;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            ByteArray edit = random(40);
            if (i % 2 == 1) std::fill(edit.begin() + 2, edit.begin() + 38, 0xAB); // runs of both writers
            edit.front() = 0xF0; // a change starts and ends with the edit
            edit.back() = 0xF1;
            bytes.push_back(edit);
        }
        std::vector<FileEdit> edits;
        for (std::size_t i = 0; i < c.offsets.size(); ++i)
            edits.push_back({static_cast<std::int64_t>(c.offsets[i]),
                             std::span(bytes[i]).first(std::min<std::size_t>(40, c.size - c.offsets[i]))});
        const ByteArray target = Rebuilt(source, edits);
        MemoryBytes file(source);
        EXPECT_EQ(WriteBpsPatch(file, edits, "note"), WriteBpsPatch(source, target, "note"));
        EXPECT_EQ(IpsOrRefusal([&] { return WriteIpsPatch(file, edits); }),
                  IpsOrRefusal([&] { return WriteIpsPatch(source, target); }));
    }
}

// A file in memory whose zero bytes from hole on count as a hole, as a sparse
// file's reader tells them.
class HoledBytes final : public FileBytes {
public:
    HoledBytes(std::span<const std::uint8_t> bytes, std::int64_t hole) : bytes_(bytes), hole_(hole) {}
    std::int64_t Length() override { return bytes_.Length(); }
    void Read(std::int64_t offset, std::span<std::uint8_t> out) override { bytes_.Read(offset, out); }
    std::int64_t ZerosAt(std::int64_t offset) override {
        std::int64_t zeros = 0;
        ByteArray byte(1);
        while (offset + zeros < Length() && offset + zeros >= hole_) {
            bytes_.Read(offset + zeros, byte);
            if (byte[0] != 0) break;
            ++zeros;
        }
        return zeros;
    }

private:
    MemoryBytes bytes_;
    std::int64_t hole_;
};

TEST(PatchFromEdits, TheHolesOfASparseFileCountAsZerosInTheCrcs) {
    ByteArray source(3'000'000, 0);
    for (std::size_t i = 0; i < 1000; ++i)
        source[i] = static_cast<std::uint8_t>(i);
    source[2'000'000] = 9;
    const ByteArray edit = {1, 2, 3};
    const std::vector<FileEdit> edits{{500, edit}, {1'500'000, edit}};
    HoledBytes file(source, 1000);
    EXPECT_EQ(WriteBpsPatch(file, edits), WriteBpsPatch(source, Rebuilt(source, edits)));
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
