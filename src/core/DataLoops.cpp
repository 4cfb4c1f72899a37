#include "DataLoops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "ByteScan.h"
#include "PacketScan.h"
#include "UnpackLoop.h"
#include "x86/Avx2Loops.h"
#include "x86/UnpackCopies.h"

namespace velmor::loops {
namespace {

using packets::kMaxLiteralHeader;

// Packs packets while at least `margin` input bytes are left. The packing
// loops find where a literal ends 64 bytes at a time, through the mask of
// bytes that equal the byte after them (scan::EqualNeighbours): its length is
// then a count of bits, found without a branch that depends on it while it is
// under 63. Wide: literals are copied in moves of kWideCopy bytes (see
// kWidePackMargin); otherwise exactly.
template <bool Wide>
void PackWhileRoom(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t margin,
                   std::int32_t& unpackedPos, std::int32_t& packedPos) {
    std::int32_t pos = unpackedPos;
    std::int32_t len = packedPos;
    while (size - pos >= margin) {
        const std::uint8_t* p = in + pos;
        const std::int32_t run = packets::RunAt(p);
        if (run >= 2) {
            out[len] = static_cast<std::uint8_t>(257 - run);
            out[len + 1] = p[0];
            len += 2;
            pos += run;
        } else {
            const std::int32_t taken = packets::LiteralAt(p);
            out[len] = static_cast<std::uint8_t>(taken - 1);
            std::uint8_t* to = out + len + 1;
            if constexpr (Wide) {
                for (std::int32_t at = 0; at < taken; at += static_cast<std::int32_t>(kWideCopy))
                    std::memcpy(to + at, p + at, kWideCopy);
            } else {
                std::memcpy(to, p, static_cast<std::size_t>(taken));
            }
            len += 1 + taken;
            pos += taken;
        }
    }
    unpackedPos = pos;
    packedPos = len;
}

void PackPortable(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
                  std::int32_t& packedPos) {
    PackWhileRoom<true>(in, size, out, kWidePackMargin, unpackedPos, packedPos);
    PackExactly(in, size, out, unpackedPos, packedPos);
}

// Fixed moves of 32 bytes for a literal of up to 32 bytes (most literals of
// images are short), of 128 bytes for a longer one, and of 144 for a repeat,
// which the compiler writes as a few vector loads and stores (16 bytes wide
// where the build targets SSE2).
struct Moves16 {
    static void Literal(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) noexcept {
        if (n <= 32) {
            std::memcpy(dst, src, 32);
        } else {
            std::memcpy(dst, src, kLiteralMove);
        }
    }
    static void Repeat(std::uint8_t* dst, std::uint8_t value) noexcept {
        std::memset(dst, value, kRepeatMove);
    }
};

// Literals of more than 32 bytes through the C library's memcpy, of their own
// length.
struct LibraryCopy {
    static void Literal(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) noexcept {
        if (n <= 32) {
            std::memcpy(dst, src, 32);
        } else {
            std::memcpy(dst, src, static_cast<std::size_t>(n));
        }
    }
    static void Repeat(std::uint8_t* dst, std::uint8_t value) noexcept {
        std::memset(dst, value, kRepeatMove);
    }
};

void UnpackPortable(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                    std::int32_t& unpackedPos, std::int32_t& packedPos) {
    UnpackWith<Moves16>(packed, end, out, limit, unpackedPos, packedPos);
}

void UnpackLibraryCopy(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                       std::int32_t& unpackedPos, std::int32_t& packedPos) {
    UnpackWith<LibraryCopy>(packed, end, out, limit, unpackedPos, packedPos);
}

bool Always() noexcept { return true; }

// In the order of preference: the first that the processor runs is the
// default.
constexpr UnpackVariant kUnpackVariants[] = {
#if VELMOR_HAS_AVX2_LOOPS
    {"32-byte moves", x86::UnpackAvx2, x86::ProcessorHasAvx2},
#endif
    {"16-byte moves", UnpackPortable, Always},
#if VELMOR_HAS_AVX2_LOOPS
    {"64-byte moves", x86::UnpackAvx512, x86::ProcessorHasAvx512},
    {"rep movsb", x86::UnpackRepMovsb, x86::ProcessorHasAvx2},
#endif
    {"C library memcpy", UnpackLibraryCopy, Always},
};

// The trial: packets of 128-byte literals, as random bytes pack, unpacked in
// the second-level cache by each loop in turn, each keeping its fastest
// round. Another loop replaces the default only when it is clearly faster,
// so that the noise of a busy machine does not decide.
constexpr std::size_t kTrialPackets = 256;
constexpr int kTrialRounds = 7;
constexpr int kTrialRepeats = 4;

double TrialSeconds(UnpackLoop loop, const std::vector<std::uint8_t>& packed,
                    std::vector<std::uint8_t>& out) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kTrialRepeats; ++r) {
        std::int32_t unpackedPos = 0;
        std::int32_t packedPos = 0;
        loop(packed.data(), static_cast<std::int64_t>(packed.size()), out.data(),
             static_cast<std::int32_t>(out.size()), unpackedPos, packedPos);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

UnpackLoop FastestUnpackLoop() {
    std::vector<const UnpackVariant*> candidates;
    for (const UnpackVariant& v : kUnpackVariants) {
        if (v.runsHere()) candidates.push_back(&v);
    }
    constexpr std::size_t chosen = 0;
    std::vector<std::uint8_t> packed(kTrialPackets * (1 + kLiteralMove) + 2 * kUnpackPackedMargin);
    std::uint32_t state = 12345;
    for (std::size_t at = 0; at < packed.size(); ++at) {
        state = state * 1103515245U + 12345U;
        packed[at] =
            at % (1 + kLiteralMove) == 0 ? kMaxLiteralHeader : static_cast<std::uint8_t>(state >> 24);
    }
    std::vector<std::uint8_t> out(kTrialPackets * kLiteralMove + kUnpackOutputMargin);
    std::vector<double> best(candidates.size(), 1e30);
    for (int round = 0; round < kTrialRounds; ++round) {
        for (std::size_t c = 0; c < candidates.size(); ++c)
            best[c] = std::min(best[c], TrialSeconds(candidates[c]->loop, packed, out));
    }
    const std::size_t fastest =
        static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin());
    return candidates[best[fastest] < 0.93 * best[chosen] ? fastest : chosen]->loop;
}

DataLoops ChooseFastest() noexcept {
    DataLoops loops = Portable();
#if VELMOR_HAS_AVX2_LOOPS
    if (x86::ProcessorHasAvx2AndBmi()) loops.pack = x86::PackAvx2;
#endif
    try {
        loops.unpack = FastestUnpackLoop();
    } catch (...) {
        // No memory for the trial: the portable loop, which every processor runs.
    }
    return loops;
}

struct Table {
    std::atomic<PackLoop> pack;
    std::atomic<UnpackLoop> unpack;
};

Table& TableInUse() noexcept {
    static Table table{Fastest().pack, Fastest().unpack};
    return table;
}

} // namespace

void PackExactly(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
                 std::int32_t& packedPos) {
    PackWhileRoom<false>(in, size, out, kPackMargin, unpackedPos, packedPos);
}

const DataLoops& Portable() noexcept {
    static constexpr DataLoops portable{PackPortable, UnpackPortable};
    return portable;
}

std::span<const UnpackVariant> UnpackVariants() noexcept { return kUnpackVariants; }

const char* NameOf(UnpackLoop loop) noexcept {
    for (const UnpackVariant& v : kUnpackVariants) {
        if (v.loop == loop) return v.name;
    }
    return "?";
}

const DataLoops& Fastest() noexcept {
    static const DataLoops fastest = ChooseFastest();
    return fastest;
}

DataLoops InUse() noexcept {
    const Table& table = TableInUse();
    return {table.pack.load(std::memory_order_relaxed), table.unpack.load(std::memory_order_relaxed)};
}

DataLoops Use(const DataLoops& loops) noexcept {
    Table& table = TableInUse();
    return {table.pack.exchange(loops.pack), table.unpack.exchange(loops.unpack)};
}

} // namespace velmor::loops
