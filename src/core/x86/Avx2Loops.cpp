#include "x86/Avx2Loops.h"

#if VELMOR_HAS_AVX2_LOOPS

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "ByteScan.h"
#include "DataLoops.h"
#include "PacketScan.h"
#include "UnpackLoop.h"
#include "x86/Avx2Moves.h"

namespace velmor::loops::x86 {
namespace {

using packets::kMaxLiteralHeader;
using packets::kMaxRun;

// Bit i (0-63) set where p[i] == p[i + 1], as scan::EqualNeighbours, from two
// pairs of 32-byte loads.
__attribute__((target("avx2"))) inline std::uint64_t EqualNeighboursAvx2(const std::uint8_t* p) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    const auto m0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
    const auto m1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
    return std::uint64_t{m0} | (std::uint64_t{m1} << 32);
}

// How far ahead of the packet the input is fetched: without it, this loop,
// whose next load waits on the last packet's length, ran slower on inputs
// out of the second-level cache than the portable loop.
constexpr std::uintptr_t kPackPrefetchDistance = 1024;

// Trailing zero bits of the 128-bit number hi:lo (128 when it is 0). BMI1's
// count gives 64 for a 0, so the count of hi is added exactly when lo's is 64.
__attribute__((target("bmi"))) inline std::uint64_t ZeroBitsBelow(std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t low = _tzcnt_u64(lo);
    return low + (_tzcnt_u64(hi) & (0 - (low >> 6)));
}

} // namespace

bool ProcessorHasAvx2() noexcept { return __builtin_cpu_supports("avx2") != 0; }

bool ProcessorHasAvx2AndBmi() noexcept { return ProcessorHasAvx2() && __builtin_cpu_supports("bmi") != 0; }

// For the mix of short runs and short literals that images are made of. One
// mask of equal neighbours at p (two 32-byte compares) gives both kinds of
// packet: a run is as long as the mask's trailing ones plus one, with no loop
// whose exit the data decides; a literal ends before the first byte from byte
// 1 on whose bit and the next are both set. Only a run of more than 64 bytes
// (counted on from p[64] by RunAt) or a literal not ended within 63 bytes (a
// second mask at p + 64 and the comparison p[128] == p[129]) look further. A
// literal of 128 takes its length from the constant, not from the masks, so
// that the next packet does not wait for them: random bytes go as fast as in
// the portable loop. A packet reads up to p[199] and writes literals in moves
// of kWideCopy bytes, within kWidePackMargin.
__attribute__((target("avx2,bmi"))) void PackAvx2(const std::uint8_t* in, std::int32_t size,
                                                  std::uint8_t* out, std::int32_t& unpackedPos,
                                                  std::int32_t& packedPos) {
    std::int32_t pos = unpackedPos;
    std::int32_t len = packedPos;
    while (size - pos >= kWidePackMargin) {
        const std::uint8_t* p = in + pos;
        scan::PrefetchAhead(p, kPackPrefetchDistance);
        const std::uint64_t lo = EqualNeighboursAvx2(p);
        if ((lo & 1) != 0) {
            std::int32_t run = 1 + static_cast<std::int32_t>(_tzcnt_u64(~lo));
            if (run > 64) run = std::min(64 + packets::RunAt(p + 64), kMaxRun);
            out[len] = static_cast<std::uint8_t>(257 - run);
            out[len + 1] = p[0];
            len += 2;
            pos += run;
        } else {
            // Starts of runs of 3 from byte 1 to byte 62 (byte 63's needs p[65]).
            const std::uint64_t starts = lo & (lo >> 1) & 0x7FFFFFFFFFFFFFFEULL;
            std::int32_t literal = static_cast<std::int32_t>(_tzcnt_u64(starts));
            if (literal == 64) {
                const std::uint64_t hi = EqualNeighboursAvx2(p + 64);
                const std::uint64_t last = p[128] == p[129] ? 1 : 0;
                const std::uint64_t startsLo = lo & ((lo >> 1) | (hi << 63));
                const std::uint64_t startsHi = hi & ((hi >> 1) | (last << 63));
                literal = (startsLo | startsHi) == 0
                              ? kMaxRun
                              : static_cast<std::int32_t>(ZeroBitsBelow(startsLo, startsHi));
            }
            out[len] = static_cast<std::uint8_t>(literal - 1);
            std::memcpy(out + len + 1, p, kWideCopy);
            if (literal > static_cast<std::int32_t>(kWideCopy))
                std::memcpy(out + len + 1 + kWideCopy, p + kWideCopy, kWideCopy);
            len += 1 + literal;
            pos += literal;
        }
    }
    unpackedPos = pos;
    packedPos = len;
    PackExactly(in, size, out, unpackedPos, packedPos);
}

__attribute__((target("avx2"), flatten)) void UnpackAvx2(const std::uint8_t* packed, std::int64_t end,
                                                         std::uint8_t* out, std::int32_t limit,
                                                         std::int32_t& unpackedPos, std::int32_t& packedPos) {
    UnpackWith<Moves32>(packed, end, out, limit, unpackedPos, packedPos);
}

} // namespace velmor::loops::x86

#endif
