// Patches of our writers applied by the independent applier
// (tests/tools/apply_patch.py, run as a process): every pair of files must
// come back as exactly its target. The applier's own checks are tried on
// damaged patches and on the actions that our writer does not use.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ByteBuilders.h"
#include "GoldenPatches.h"
#include "TempDir.h"
#include "project/BpsPatch.h"
#include "project/IpsPatch.h"
#include "project/PatchError.h"

namespace velmor::project {
namespace {

using testing::Concat;
using testing::Hex;
using testing::Repeat;
using testing::TempDir;

struct Applied {
    int exitCode = -1;
    ByteArray output;
    std::string error;
};

Applied Apply(const ByteArray& patch, const ByteArray& source) {
    const TempDir dir;
    testing::WriteFile(dir.File("patch"), patch);
    testing::WriteFile(dir.File("source"), source);
    const std::string command = std::string("'") + VELMOR_PYTHON + "' '" + VELMOR_APPLY_PATCH + "' '" +
                                dir.File("patch") + "' '" + dir.File("source") + "' '" + dir.File("output") +
                                "' 2>'" + dir.File("error") + "'";
    const int status = std::system(command.c_str());
    Applied applied;
    applied.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    applied.error = testing::ReadText(dir.File("error"));
    if (applied.exitCode == 0) applied.output = testing::ReadFile(dir.File("output"));
    return applied;
}

// Bytes that look like data, the same on every run.
ByteArray Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    ByteArray bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

ByteArray Changed(ByteArray bytes, const std::function<void(ByteArray&)>& change) {
    change(bytes);
    return bytes;
}

// Blocks of 1 to 40 bytes rewritten at random places, some close enough to
// leave gaps of one or two equal bytes between them.
ByteArray ManyBlocksChanged(const ByteArray& source, int blocks, std::uint32_t seed) {
    ByteArray target = source;
    std::mt19937 random(seed);
    for (int i = 0; i < blocks; ++i) {
        const std::size_t length = 1 + random() % 40;
        const std::size_t at = random() % (target.size() - length);
        for (std::size_t k = at; k < at + length; ++k)
            target[k] = static_cast<std::uint8_t>(target[k] + 1 + random() % 255);
    }
    return target;
}

constexpr std::size_t kEofOffset = 0x454F46;

struct Pair {
    ByteArray source;
    ByteArray target;
};

// A pair of files, made when its test runs (some are megabytes).
struct PairCase {
    std::string name;
    std::function<Pair()> make;
    bool ips; // whether IPS can express it (else the writer refuses)
};

class RoundTrip : public ::testing::TestWithParam<PairCase> {};

TEST_P(RoundTrip, BpsGivesExactlyTheTarget) {
    const Pair pair = GetParam().make();
    const Applied applied = Apply(WriteBpsPatch(pair.source, pair.target, "<note/>"), pair.source);
    ASSERT_EQ(applied.exitCode, 0) << applied.error;
    EXPECT_TRUE(applied.output == pair.target);
}

TEST_P(RoundTrip, IpsGivesExactlyTheTargetOrRefuses) {
    const Pair pair = GetParam().make();
    if (!GetParam().ips) {
        EXPECT_THROW(WriteIpsPatch(pair.source, pair.target), EPatchError);
        return;
    }
    const Applied applied = Apply(WriteIpsPatch(pair.source, pair.target), pair.source);
    ASSERT_EQ(applied.exitCode, 0) << applied.error;
    EXPECT_TRUE(applied.output == pair.target);
}

// target is source with change made to it.
Pair ChangedPair(const ByteArray& source, const std::function<void(ByteArray&)>& change) {
    return {source, Changed(source, change)};
}

const PairCase kPairs[] = {
    {"Identical",
     [] {
         return Pair{Noise(4096, 1), Noise(4096, 1)};
     },
     true},
    {"BothEmpty", [] { return Pair{}; }, true},
    {"FromNothing",
     [] {
         return Pair{{}, Hex("01 02 03")};
     },
     true},
    {"ToNothing",
     [] {
         return Pair{Noise(4096, 1), {}};
     },
     false},
    {"OneByteChanged", [] { return ChangedPair(Noise(4096, 1), [](ByteArray& b) { b[1000] ^= 0x5A; }); },
     true},
    {"FirstAndLastByteChanged",
     [] {
         return ChangedPair(Noise(4096, 1), [](ByteArray& b) {
             b.front() ^= 1;
             b.back() ^= 1;
         });
     },
     true},
    {"BytesAppended",
     [] {
         return Pair{Noise(4096, 1), Concat({Noise(4096, 1), Hex("10 20 30 40 50")})};
     },
     true},
    {"LongRunAppended",
     [] {
         return Pair{Noise(4096, 1), Concat({Noise(4096, 1), Repeat(0xEE, 5000), Hex("01")})};
     },
     true},
    {"LongRunInside",
     [] {
         return ChangedPair(Noise(4096, 1), [](ByteArray& b) {
             std::fill(b.begin() + 100, b.begin() + 300, std::uint8_t{0});
         });
     },
     true},
    {"Shrunk", [] { return ChangedPair(Noise(4096, 1), [](ByteArray& b) { b.resize(b.size() - 7); }); },
     false},
    {"ShrunkAndChanged",
     [] {
         return ChangedPair(Noise(4096, 1), [](ByteArray& b) {
             b.resize(b.size() - 7);
             b[5] ^= 1;
         });
     },
     false},
    {"ChangeAtTheEofOffset",
     [] { return ChangedPair(Noise(kEofOffset + 100, 2), [](ByteArray& b) { b[kEofOffset] ^= 0xFF; }); },
     true},
    {"RunAtTheEofOffset",
     [] {
         return ChangedPair(Noise(kEofOffset + 100, 2), [](ByteArray& b) {
             std::fill(b.begin() + kEofOffset, b.begin() + kEofOffset + 40, std::uint8_t{0x77});
         });
     },
     true},
    {"AppendedAtTheEofOffset",
     [] {
         return Pair{ByteArray(kEofOffset, 0x11), Concat({ByteArray(kEofOffset, 0x11), Hex("01 02 03")})};
     },
     true},
    {"ManySmallBlocks",
     [] {
         return Pair{Noise(1 << 20, 3), ManyBlocksChanged(Noise(1 << 20, 3), 2000, 4)};
     },
     true},
    {"RecordsLongerThan64KiB",
     [] {
         return Pair{Noise(4096, 1), Concat({Noise(200000, 5), Repeat(0, 140000)})};
     },
     true},
    {"AllDifferent",
     [] {
         return Pair{Noise(3000, 6), Noise(3000, 7)};
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Patch, RoundTrip, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return info.param.name; });

class Golden : public ::testing::TestWithParam<testing::GoldenPatch> {};

TEST_P(Golden, ApplierGivesTheTarget) {
    const testing::GoldenPatch& golden = GetParam();
    const Applied applied = Apply(golden.patch, golden.source);
    ASSERT_EQ(applied.exitCode, 0) << applied.error;
    EXPECT_EQ(applied.output, golden.target);
}

INSTANTIATE_TEST_SUITE_P(Patch, Golden, ::testing::ValuesIn(testing::GoldenPatches()),
                         [](const auto& info) { return info.param.name; });

// The actions our writer leaves out, written by hand: "BPS1", sizes 4 and
// 10, no metadata; SourceRead 2 ("AB"); SourceCopy 2 from +2 ("CD");
// SourceCopy 1 from -4 ("A"); TargetRead 1 ("X"); TargetCopy 4 from +1
// ("BCDA"); the three CRC-32s.
TEST(Applier, FollowsEveryAction) {
    const ByteArray patch = Hex("42 50 53 31 84 8A 80 84 86 84 82 89 81 58 8F 82 "
                                "A5 20 17 DB E6 BE A8 6F 67 2A 78 46");
    const Applied applied = Apply(patch, Hex("41 42 43 44"));
    ASSERT_EQ(applied.exitCode, 0) << applied.error;
    EXPECT_EQ(applied.output, Hex("41 42 43 44 41 58 42 43 44 41"));
}

TEST(Applier, RefusesDamagedAndMismatchedPatches) {
    const ByteArray source = Noise(300, 8);
    const ByteArray target = Changed(source, [](ByteArray& b) { b[10] = 0; });
    const ByteArray bps = WriteBpsPatch(source, target);
    const ByteArray ips = WriteIpsPatch(source, target);

    struct Case {
        const char* name;
        ByteArray patch;
        ByteArray source;
        std::string message;
    };
    const Case cases[] = {
        {"DamagedBps", Changed(bps, [](ByteArray& b) { b[8] ^= 1; }), source, "BPS patch CRC-32 mismatch"},
        {"OtherSource", bps, Changed(source, [](ByteArray& b) { b[200] ^= 1; }), "source CRC-32 mismatch"},
        {"OtherSourceSize", bps, Concat({source, Hex("00")}), "source has 301 bytes, the patch expects 300"},
        {"CutBps", ByteArray(bps.begin(), bps.begin() + 10), source, "BPS patch too short"},
        {"IpsWithoutEof", ByteArray(ips.begin(), ips.end() - 3), source,
         "IPS patch ends without its EOF mark"},
        {"IpsRecordCut", ByteArray(ips.begin(), ips.begin() + 8), source, "IPS record cut off"},
        {"BytesAfterEof", Concat({ips, Hex("01")}), source, "1 bytes after the IPS EOF mark"},
        {"NotAPatch", Hex("00 01 02"), source, "neither a BPS nor an IPS patch"},
    };
    for (const Case& c : cases) {
        const Applied applied = Apply(c.patch, c.source);
        EXPECT_EQ(applied.exitCode, 1) << c.name;
        EXPECT_NE(applied.error.find(c.message), std::string::npos) << c.name << ": " << applied.error;
    }
}

} // namespace
} // namespace velmor::project
