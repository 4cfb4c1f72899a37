// Byte arrays for tests, written the short way: hexadecimal text, runs,
// concatenations and map grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "velmor/ByteArray.h"
#include "velmor/MapGrid.h"

namespace velmor::testing {

// "41 42 FF" -> {0x41, 0x42, 0xFF}.
inline ByteArray Hex(std::string_view text) {
    ByteArray bytes;
    std::istringstream in{std::string(text)};
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// count bytes of value.
inline ByteArray Repeat(std::uint8_t value, std::size_t count) { return ByteArray(count, value); }

inline ByteArray Concat(std::initializer_list<ByteArray> parts) {
    ByteArray all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// n bytes in which no two neighbours are equal: 00 01 ... FF 00 01 ...
inline ByteArray Ascending(std::size_t n) {
    ByteArray bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// A map grid (row order, big-endian words) whose cell in row r and column c
// holds cell(r, c).
template <typename Cell> ByteArray Grid(Cell cell) {
    ByteArray grid(kMapBytes);
    for (int r = 0; r < kMapRows; ++r) {
        for (int c = 0; c < kMapColumns; ++c) {
            const auto word = static_cast<std::uint16_t>(cell(r, c));
            grid[static_cast<std::size_t>(80 * r + 2 * c)] = static_cast<std::uint8_t>(word >> 8);
            grid[static_cast<std::size_t>(80 * r + 2 * c + 1)] = static_cast<std::uint8_t>(word & 0xFF);
        }
    }
    return grid;
}

} // namespace velmor::testing
