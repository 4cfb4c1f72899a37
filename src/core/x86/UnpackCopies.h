// The unpacking loops whose long literals take other copies than 32-byte
// moves: 64-byte moves (AVX-512) and `rep movsb`, for the processors on
// which they win (DataLoops.cpp tries each at the start). Internal to the
// core.
#pragma once

#include <cstdint>

#include "x86/Avx2Loops.h"

#if VELMOR_HAS_AVX2_LOOPS
namespace velmor::loops::x86 {

// Whether the processor runs UnpackAvx512 (AVX-512 F and BW).
bool ProcessorHasAvx512() noexcept;

// loops::UnpackLoop: literals in 64-byte moves, repeats in two 64-byte
// stores and a 32-byte one.
void UnpackAvx512(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                  std::int32_t& unpackedPos, std::int32_t& packedPos);

// loops::UnpackLoop: literals of more than 32 bytes with `rep movsb` of their
// own length, the rest as in UnpackAvx2 (which it needs).
void UnpackRepMovsb(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                    std::int32_t& unpackedPos, std::int32_t& packedPos);

} // namespace velmor::loops::x86
#endif
