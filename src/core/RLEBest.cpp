#include "velmor/RLEBest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "MapCode.h"
#include "velmor/BitStream.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

constexpr std::int64_t kMaxLiteral = 128;
constexpr std::int64_t kMaxRepeat = 129;

// A packet from position i ends at most kMaxRepeat positions further on, so
// a ring of this many entries holds every position the search still looks at.
constexpr std::size_t kRing = 256;
constexpr std::size_t kRingMask = kRing - 1;
static_assert(kRing > kMaxRepeat + 1);

// The header byte of a repeat of n equal bytes (2 to 129): 257 - n, which is
// 80 for 129.
std::uint8_t RepeatHeader(std::int64_t n) { return static_cast<std::uint8_t>(257 - n); }

std::int64_t RepeatLength(std::uint8_t header) { return 257 - std::int64_t{header}; }

// Up to this many words the counter stays below bit 15, so the window's
// stream unpacks every word to its bits 14-0 (a counter code only stands for
// a word below 8000). A search over those values may then code a word 1 0
// wherever it equals the word before once bit 15 is gone. Above it, a counter
// code can stand for a word with bit 15, and the window's stream is kept.
constexpr std::int32_t kMaxSearchedWords = 32767;

std::uint16_t WordAt(const ByteArray& bytes, std::int32_t index) {
    const auto i = static_cast<std::size_t>(index) * 2;
    return static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
}

// The map codes of CompressMap for count words, each word taken as its bits
// under mask; with holdZeros the leading 0 words are coded 1 0 (the previous
// word, 0 at the start) and leave the counter at 0. Writes to writer when
// given; returns the bits.
std::int64_t PackMapWords(const ByteArray& words, std::int32_t count, std::uint16_t mask, bool holdZeros,
                          TBitWriter* writer) {
    std::int64_t bits = 0;
    auto put = [&](mapcode::MapCode code) {
        if (writer != nullptr) writer->WriteBits(static_cast<std::uint8_t>(code.length), code.bits);
        bits += code.length;
    };
    std::int32_t i = 0;
    if (holdZeros) {
        for (; i < count && (WordAt(words, i) & mask) == 0; ++i)
            put(mapcode::kPreviousCode);
    }
    mapcode::MapCoder coder;
    for (; i < count; ++i)
        put(coder.Next(static_cast<std::uint16_t>(WordAt(words, i) & mask)));
    return bits;
}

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
    return CompressDataBest(std::span<const std::uint8_t>(input), std::span<std::uint8_t>(output), count);
}

std::int32_t CompressDataBest(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                              std::int32_t count) {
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

// Coding a word as a literal where the counter code could stand never pays:
// from the same position, a counter one higher costs at most 14 bits more
// (code its next counter word as a literal and both are even again). So the
// counter code is always taken, and the only free choice left is where the
// previous word equals the counter and the word, which happens only in the
// leading run of 0 words: hold the counter at 0 through it, or not.
std::int32_t CompressMapBest(const ByteArray& words, ByteArray& output, std::int32_t byteCount) {
    const std::int32_t count = byteCount / 2;
    if (count > 0 && words.size() < static_cast<std::size_t>(count) * 2) {
        throw std::length_error("CompressMapBest: words array shorter than the byte count");
    }
    std::uint16_t mask = 0xFFFF;
    bool hold = false;
    if (count > 0 && count <= kMaxSearchedWords) {
        mask = 0x7FFF;
        hold = (WordAt(words, 0) & mask) == 0 && PackMapWords(words, count, mask, true, nullptr) <
                                                     PackMapWords(words, count, mask, false, nullptr);
    }
    TBitWriter writer(output);
    if (count > 0) PackMapWords(words, count, mask, hold, &writer);
    const std::int32_t bits = writer.GetBitPos();
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

} // namespace velmor
