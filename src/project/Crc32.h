// CRC-32 (the one of zlib, PNG and the patch formats) behind a seam of two
// calls: the desktop builds take it from zlib (Crc32_zlib.cpp), a build
// without zlib links its own file with these two functions.
#pragma once

#include <cstdint>
#include <span>

namespace velmor::project {

// The CRC-32 of bytes continued from crc, the CRC-32 of the bytes before
// them (0 for none): Crc32(Crc32(0, a), b) is the CRC-32 of a followed by b.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The CRC-32 of a followed by b from crcA, crcB and b's length, without
// reading either: what lets a patch writer reuse the CRC of a stretch that
// source and target share.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

} // namespace velmor::project
