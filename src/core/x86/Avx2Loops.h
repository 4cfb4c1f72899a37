// The data codec's loops for x86-64 processors with AVX2 (and BMI1 for
// packing), built with the processor's own 32-byte instructions and chosen
// at run time by DataLoops.cpp. Internal to the core.
#pragma once

#include <cstdint>

// GCC and clang on x86-64 build them; other compilers and processors run the
// portable loops alone. On 64-bit Windows, MinGW's GCC cannot align the stack
// for 32-byte registers, and where it spills one it may do so with an aligned
// move to an unaligned slot: this file is assembled there with every aligned
// vector move made unaligned (src/core/CMakeLists.txt).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_AVX2_LOOPS 1
#else
#define VELMOR_HAS_AVX2_LOOPS 0
#endif

#if VELMOR_HAS_AVX2_LOOPS
namespace velmor::loops::x86 {

// Whether the processor runs UnpackAvx2 (AVX2) and PackAvx2 (AVX2 and BMI1).
bool ProcessorHasAvx2() noexcept;
bool ProcessorHasAvx2AndBmi() noexcept;

// A loops::PackLoop and a loops::UnpackLoop (literals in 32-byte moves).
void PackAvx2(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
              std::int32_t& packedPos);
void UnpackAvx2(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                std::int32_t& unpackedPos, std::int32_t& packedPos);

} // namespace velmor::loops::x86
#endif
