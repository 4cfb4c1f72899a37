// The CRC-32 seam on zlib.
#include "project/Crc32.h"

#include <algorithm>

#include <zlib.h>

namespace velmor::project {

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    // zlib's length is a long, 32 bits on Windows. Combining is linear: a
    // combined with b equals a moved past lengthB zero-CRC bytes, xor b, and
    // the move can be made in steps.
    constexpr std::uint64_t kStep = 0x40000000;
    uLong moved = crcA;
    while (lengthB > kStep) {
        moved = crc32_combine(moved, 0, static_cast<z_off_t>(kStep));
        lengthB -= kStep;
    }
    return static_cast<std::uint32_t>(crc32_combine(moved, crcB, static_cast<z_off_t>(lengthB)));
}

} // namespace velmor::project
