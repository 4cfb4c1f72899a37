// The byte scans with 16-byte compares (SSE2), which every x86-64 processor
// and the 32-bit Windows build have. Internal to the core.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace velmor::scan::x86 {

// Bit i (0-63) set where p[i] == p[i + 1]; reads p[0] to p[64]. Four pairs
// of 16-byte loads, one compare and one byte mask each.
inline std::uint64_t EqualNeighboursSse2(const std::uint8_t* p) noexcept {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
        mask |= std::uint64_t{bits} << (16 * k);
    }
    return mask;
}

} // namespace velmor::scan::x86
