#include "x86/UnpackCopies.h"

#if VELMOR_HAS_AVX2_LOOPS

#include <immintrin.h>

#include <cstddef>

#include "DataLoops.h"
#include "UnpackLoop.h"
#include "x86/Avx2Moves.h"

namespace velmor::loops::x86 {
namespace {

// 1 load and store for a literal of up to 64 bytes, 2 for a longer one; a
// repeat in two 64-byte stores and a 32-byte one.
struct Moves64 {
    __attribute__((target("avx512f,avx512bw"))) static void
    Literal(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) noexcept {
        _mm512_storeu_si512(dst, _mm512_loadu_si512(src));
        if (n > 64) _mm512_storeu_si512(dst + 64, _mm512_loadu_si512(src + 64));
    }
    __attribute__((target("avx512f,avx512bw"))) static void Repeat(std::uint8_t* dst,
                                                                   std::uint8_t value) noexcept {
        const __m512i repeated = _mm512_set1_epi8(static_cast<char>(value));
        _mm512_storeu_si512(dst, repeated);
        _mm512_storeu_si512(dst + 64, repeated);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 128),
                            _mm256_set1_epi8(static_cast<char>(value)));
    }
};
static_assert(2 * 64 + 32 == kWideRepeatMove);

// Literals of up to 32 bytes and repeats as Moves32 has them.
struct RepMovsb {
    __attribute__((target("avx2"))) static void Literal(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::int32_t n) noexcept {
        if (n <= 32) {
            Move32(dst, src);
            return;
        }
        void* to = dst;
        const void* from = src;
        auto count = static_cast<std::size_t>(n);
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    }
    __attribute__((target("avx2"))) static void Repeat(std::uint8_t* dst, std::uint8_t value) noexcept {
        Moves32::Repeat(dst, value);
    }
};

} // namespace

bool ProcessorHasAvx512() noexcept {
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

__attribute__((target("avx512f,avx512bw"), flatten)) void
UnpackAvx512(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
             std::int32_t& unpackedPos, std::int32_t& packedPos) {
    UnpackWith<Moves64>(packed, end, out, limit, unpackedPos, packedPos);
}

__attribute__((target("avx2"), flatten)) void UnpackRepMovsb(const std::uint8_t* packed, std::int64_t end,
                                                             std::uint8_t* out, std::int32_t limit,
                                                             std::int32_t& unpackedPos,
                                                             std::int32_t& packedPos) {
    UnpackWith<RepMovsb>(packed, end, out, limit, unpackedPos, packedPos);
}

} // namespace velmor::loops::x86

#endif
