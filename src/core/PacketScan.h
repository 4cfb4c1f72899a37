// Where a packet of packed data ends, found over raw memory: the scans that
// the fast packing loops share. Internal to the core: the loops check their
// bounds once, before they use these.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "ByteScan.h"

namespace velmor::packets {

// The longest run or literal that the packer writes, and the largest header
// byte of a literal.
constexpr std::int32_t kMaxRun = 128;
constexpr std::uint8_t kMaxLiteralHeader = 0x7F;

// Length of the run of equal bytes at p, at most 128. Compares 8 bytes at a
// time with the first byte repeated in every byte: the first byte of the XOR
// that is not 0 ends the run.
inline std::int32_t RunAt(const std::uint8_t* p) noexcept {
    const std::uint64_t repeated = std::uint64_t{p[0]} * 0x0101010101010101ULL;
    for (std::int32_t at = 0; at < kMaxRun; at += 8) {
        const std::uint64_t diff = scan::Load64(p + at) ^ repeated;
        if (diff != 0) return at + scan::FirstNonZeroByte(diff);
    }
    return kMaxRun;
}

// Number of bytes of the literal packet that starts at p (1 to 128): it ends
// before the first run of 3 or more equal bytes that starts after p[0], or
// after 128 bytes. Byte i starts a run of 3 where bits i and i + 1 of the mask
// are both set; one mask shows the starts from its byte 0 to byte 62.
inline std::int32_t LiteralAt(const std::uint8_t* p) noexcept {
    std::uint64_t equal = scan::EqualNeighbours(p);
    std::uint64_t starts = equal & (equal >> 1) & ~std::uint64_t{1};
    for (std::int32_t at = 0;;) {
        if (starts != 0) return std::min(at + std::countr_zero(starts), kMaxRun);
        at += 63;
        if (at >= kMaxRun) return kMaxRun;
        equal = scan::EqualNeighbours(p + at);
        starts = equal & (equal >> 1);
    }
}

} // namespace velmor::packets
