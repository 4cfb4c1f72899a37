// CRC-32 for the browser build, which has no zlib: the same CRC as zlib's
// (reflected polynomial EDB88320), from a table of 256 entries, and the
// combination of two CRCs by multiplying in GF(2) modulo the polynomial.
// The browser's own zlib (CompressionStream) answers only asynchronously,
// while the patch writers need the value at once.
#include <array>

#include "project/Crc32.h"

namespace velmor::project {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320U;

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kTable = MakeTable();

// a times b modulo the polynomial, both in the reflected bit order (bit 31 is
// x^0).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 1U << 31; m != 0; m >>= 1) {
        if ((a & m) != 0) product ^= b;
        b = (b & 1U) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x to the power 8 * bytes modulo the polynomial: the factor that moves a CRC
// past that many zero bytes.
std::uint32_t ShiftFactor(std::uint64_t bytes) {
    std::uint32_t factor = 1U << 31; // x^0
    std::uint32_t square = 1U << 23; // x^8: one byte
    for (; bytes != 0; bytes >>= 1) {
        if ((bytes & 1U) != 0) factor = MultiplyModP(square, factor);
        square = MultiplyModP(square, square);
    }
    return factor;
}

} // namespace

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    crc = ~crc;
    for (const std::uint8_t byte : bytes)
        crc = kTable[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    return MultiplyModP(ShiftFactor(lengthB), crcA) ^ crcB;
}

} // namespace velmor::project
