// Loads, stores and byte searches on raw memory for the fast codec loops.
// Internal to the core: the loops check their bounds once, before they use
// these, so none of them checks anything.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(_MSC_VER) && !defined(__clang__)
#include <stdlib.h>
#endif
#if defined(__SSE2__)
#include "x86/Sse2Scan.h"
#endif

namespace velmor::scan {

inline std::uint64_t ByteSwap64(std::uint64_t v) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    return _byteswap_uint64(v);
#else
    return __builtin_bswap64(v);
#endif
}

// memcpy is the portable way to read or write unaligned memory; compilers turn
// each of these into one load or store.
inline std::uint64_t Load64(const std::uint8_t* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight bytes as one number whose most significant byte is p[0], so that the
// bit stream's first bit is the number's top bit.
inline std::uint64_t LoadBig64(const std::uint8_t* p) noexcept {
    const std::uint64_t v = Load64(p);
    if constexpr (std::endian::native == std::endian::little) return ByteSwap64(v);
    return v;
}

inline void StoreBig64(std::uint8_t* p, std::uint64_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
    std::memcpy(p, &v, sizeof v);
}

inline std::uint16_t LoadBig16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline void StoreBig16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Asks the processor to start loading the memory `distance` bytes after p, so
// that a loop whose next address depends on the byte it is reading does not
// wait for main memory. A hint only: it never faults, also past the end of an
// array, and the address is formed as a number for that reason.
inline void PrefetchAhead(const std::uint8_t* p, std::uintptr_t distance) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + distance));
#else
    (void)p;
    (void)distance;
#endif
}

// Index (0-7) of the lowest-addressed non-zero byte of a value loaded with
// Load64; the value must not be 0.
inline int FirstNonZeroByte(std::uint64_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(v) / 8;
    return std::countl_zero(v) / 8;
}

// Index (0-7) of the lowest-addressed zero byte of a value loaded with Load64,
// or 8 when no byte is 0. Subtracting 1 from every byte sets the top bit of a
// byte that was 0 (and of bytes above it, through the borrow, and of bytes of
// 81 and more, which "& ~v" removes); the lowest flagged byte is always exact.
inline int FirstZeroByte(std::uint64_t v) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t flags = (v - kOnes) & ~v & kHighs;
    if (flags == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
    // On a big-endian machine the borrow runs towards lower addresses, so
    // only the highest-addressed flag is exact: look byte by byte instead.
    for (int i = 0; i < 8; ++i) {
        if (((v >> (56 - 8 * i)) & 0xFF) == 0) return i;
    }
    return 8;
}

// Bit i (0-63) set where p[i] == p[i + 1]; reads p[0] to p[64]. The plain
// form, for processors without 16-byte compares, and the reference for the
// vector form below.
inline std::uint64_t EqualNeighboursPlain(const std::uint8_t* p) noexcept {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= std::uint64_t{p[i] == p[i + 1]} << i;
    return mask;
}

// The same 64 bits, with the processor's 16-byte compares where the build
// has them.
inline std::uint64_t EqualNeighbours(const std::uint8_t* p) noexcept {
#if defined(__SSE2__)
    return x86::EqualNeighboursSse2(p);
#else
    return EqualNeighboursPlain(p);
#endif
}

} // namespace velmor::scan
