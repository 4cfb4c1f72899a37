// The 32-byte moves of the AVX2 unpacking loops, for UnpackLoop.h. Internal
// to the core; included only where VELMOR_HAS_AVX2_LOOPS.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "DataLoops.h"

namespace velmor::loops::x86 {

__attribute__((target("avx2"))) inline void Move32(std::uint8_t* dst, const std::uint8_t* src) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
}

// 1 load and store for a literal of up to 32 bytes (most literals of images
// are short), 4 for a longer one, 5 stores for a repeat (160 bytes, within
// the output margin; what lies past 144 bytes is overwritten as the rest is).
// Written with the processor's own moves because GCC copies a fixed block in
// 16-byte moves even where 32-byte ones are allowed.
struct Moves32 {
    __attribute__((target("avx2"))) static void Literal(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::int32_t n) noexcept {
        Move32(dst, src);
        if (n > 32) {
            Move32(dst + 32, src + 32);
            Move32(dst + 64, src + 64);
            Move32(dst + 96, src + 96);
        }
    }
    __attribute__((target("avx2"))) static void Repeat(std::uint8_t* dst, std::uint8_t value) noexcept {
        const __m256i repeated = _mm256_set1_epi8(static_cast<char>(value));
        for (std::size_t at = 0; at < kWideRepeatMove; at += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), repeated);
    }
};

} // namespace velmor::loops::x86
