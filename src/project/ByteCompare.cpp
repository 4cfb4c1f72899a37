#include "project/ByteCompare.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmor::project {

std::size_t CommonPrefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (const std::uint64_t diff = x ^ y; diff != 0) {
            // The first differing byte is the lowest one in memory order.
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return i + static_cast<std::size_t>(bit) / 8;
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

std::size_t ChangeEnd(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                      std::size_t from, std::size_t minEqual) {
    const std::size_t common = std::min(source.size(), target.size());
    std::size_t end = from;
    while (end < common) {
        if (source[end] != target[end]) {
            ++end;
            continue;
        }
        const std::size_t equal =
            CommonPrefix(source.subspan(end, common - end), target.subspan(end, common - end));
        if (equal >= minEqual || end + equal == target.size()) return end;
        end += equal;
    }
    return target.size();
}

} // namespace velmor::project
