#include "velmor/RLEBest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "velmor/RLE.h"

namespace velmor {
namespace {

constexpr std::int64_t kMaxLiteral = 128;
constexpr std::int64_t kMaxRepeat = 129;

// The packed bytes of every rest of the input that a packet may end at lie
// within the next kMaxRepeat positions, so a ring of this many entries holds
// all the search looks at.
constexpr std::size_t kRing = 256;
constexpr std::size_t kRingMask = kRing - 1;
static_assert(kRing > kMaxRepeat + 1);

// The header byte of a repeat of n equal bytes (2 to 129): 257 - n, which is
// 80 for 129.
std::uint8_t RepeatHeader(std::int64_t n) { return static_cast<std::uint8_t>(257 - n); }

std::int64_t RepeatLength(std::uint8_t header) { return 257 - std::int64_t{header}; }

} // namespace

// The search runs from the end of the input to its start. rest(i), the fewest
// packed bytes for input[i, n), never grows with i (dropping the first byte of
// a packing of input[i, n) leaves a packing of input[i + 1, n) no longer), so:
//   - the best repeat at i runs as far as it can: 2 + rest(min(i + 129, end
//     of the run at i));
//   - the best literal at i is 1 + min over j in (i, i + 128] of
//     (rest(j) + j) - i, a minimum over a sliding window, kept in a queue of
//     candidates whose key rest(j) + j rises from front to back.
// The first packet at every position is noted as its header byte; the packing
// is then written front to back by following the notes.
std::int32_t CompressDataBest(const ByteArray& input, ByteArray& output, std::int32_t count) {
    if (count <= 0) return 0;
    if (static_cast<std::size_t>(count) > input.size()) {
        throw std::length_error("CompressDataBest: count exceeds the input");
    }
    const std::int64_t worst = MaxPackedDataSize(count);
    if (worst > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("CompressDataBest: packed size would exceed the 32-bit count");
    }
    if (worst > static_cast<std::int64_t>(output.size())) {
        throw std::length_error("CompressDataBest: output shorter than the largest packed size");
    }

    const std::int64_t n = count;
    const std::uint8_t* data = input.data();
    // The first packet at each position i is noted at out[spare + i], spare
    // being the room that the largest packed size leaves beyond the input.
    // Writing front to back never overtakes the notes still to be read: the
    // packets before a position p of the chosen sequence are the shortest
    // packing of input[0, p), at most p + ceil(p / 128) <= spare + p bytes.
    std::uint8_t* out = output.data();
    const std::int64_t spare = worst - n;
    std::uint8_t* headers = out + spare;

    // key[j & mask] = rest(j) + j for the positions j still in reach.
    std::array<std::int64_t, kRing> key{};
    // The literal candidates: positions, front = oldest = farthest.
    std::array<std::int64_t, kRing> queue{};
    std::size_t front = 0;
    std::size_t back = 0; // one past the newest
    auto push = [&](std::int64_t j) {
        const std::int64_t k = key[static_cast<std::size_t>(j) & kRingMask];
        // Equal keys stay: the farther end, the longer literal, wins a tie.
        while (back != front &&
               key[static_cast<std::size_t>(queue[(back - 1) & kRingMask]) & kRingMask] > k) {
            --back;
        }
        queue[back & kRingMask] = j;
        ++back;
    };

    key[static_cast<std::size_t>(n) & kRingMask] = n; // rest(n) = 0
    push(n);
    std::int64_t runEnd = n; // one past the run of equal bytes at i
    for (std::int64_t i = n - 1; i >= 0; --i) {
        if (i + 1 == n || data[i] != data[i + 1]) runEnd = i + 1;
        if (queue[front & kRingMask] > i + kMaxLiteral) ++front;

        const std::int64_t literalEnd = queue[front & kRingMask];
        std::int64_t rest = key[static_cast<std::size_t>(literalEnd) & kRingMask] - i + 1;
        std::uint8_t header = static_cast<std::uint8_t>(literalEnd - i - 1);
        if (runEnd - i >= 2) {
            const std::int64_t repeatEnd = std::min(i + kMaxRepeat, runEnd);
            const std::int64_t repeatRest =
                2 + key[static_cast<std::size_t>(repeatEnd) & kRingMask] - repeatEnd;
            if (repeatRest <= rest) {
                rest = repeatRest;
                header = RepeatHeader(repeatEnd - i);
            }
        }
        headers[static_cast<std::size_t>(i)] = header;
        key[static_cast<std::size_t>(i) & kRingMask] = rest + i;
        push(i);
    }

    std::int64_t len = 0;
    for (std::int64_t i = 0; i < n;) {
        const std::uint8_t header = headers[static_cast<std::size_t>(i)];
        out[len++] = header;
        if (header < 0x80) {
            const std::int64_t taken = std::int64_t{header} + 1;
            std::copy_n(data + i, taken, out + len);
            len += taken;
            i += taken;
        } else {
            out[len++] = data[i];
            i += RepeatLength(header);
        }
    }
    // Clear what is left of the notes.
    std::fill(out + len, out + worst, std::uint8_t{0});
    return static_cast<std::int32_t>(len);
}

} // namespace velmor
