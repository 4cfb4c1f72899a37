/*
 * Searches raw bytes for packed blocks whose unpacked content begins like a given dump, comparing
 * while it decodes instead of storing the unpacked bytes. TFindPattern prepares the dump once, as
 * bytes with run lengths for data or as grid words for a map; FindBlocks then picks start offsets
 * and has FindScanner test each one. A match carries its offset, the number of bytes that agree
 * and the packed bytes used. The scanner holds a pointer to the bytes and a reference to the
 * pattern, so both must outlive the scan.
 */
#include "velmor/Find.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "velmor/Errors.h"
#include "velmor/MapGrid.h"

namespace velmor {

namespace {

constexpr std::int32_t kGridWords = kMapRows * kMapColumns;

std::int32_t MapCells(std::span<const std::uint8_t> dump) {
    // A dump of 7 bytes gives 3 cells: an odd last byte is dropped, and so is everything past
    // kMapBytes.
    return static_cast<std::int32_t>(std::min<std::size_t>(dump.size(), kMapBytes) / 2);
}

// The bytes of `count` that agree at a and b, from the first.
std::int32_t Agreeing(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // The byte loop below finds the exact place and also takes a tail of under 8 bytes. With
        // count 20 and the first difference at 13, this loop stops at i = 8 and the byte loop ends
        // at 13.
        if (x != y) break;
    }
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

TFindPattern::TFindPattern(FindKind kind, std::span<const std::uint8_t> dump, std::int32_t minLength)
    : kind_(kind) {
    if (kind == FindKind::Data) {
        if (dump.empty()) throw ELimitError("the dump is empty");
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(dump.size(), kFindMaxDataLength));
        bytes_.assign(dump.begin(), dump.begin() + count);
        runs_.resize(bytes_.size());
        for (std::int32_t i = count - 1; i >= 0; --i) {
            const auto at = static_cast<std::size_t>(i);
            // The number of equal bytes from here on, filled backwards because each entry builds
            // on the one after it: 5 5 5 7 gives 3 2 1 1. A repeat packet is then compared in one
            // step.
            runs_[at] = i + 1 < count && bytes_[at] == bytes_[at + 1] ? runs_[at + 1] + 1 : 1;
        }
        maxLength_ = count;
    } else {
        const std::int32_t cells = MapCells(dump);
        if (cells == 0) throw ELimitError("the map dump holds no whole word");
        words_.assign(kGridWords, 0);
        present_.assign(kGridWords, 0);
        for (std::int32_t cell = 0; cell < cells; ++cell) {
            const std::int32_t row = cell / kMapColumns;
            const std::int32_t column = cell % kMapColumns;
            // The dump lists cells row by row, the packed stream column by column: cell
            // kMapColumns + 2 is row 1, column 2, and so word 2 * kMapRows + 1.
            const auto word = static_cast<std::size_t>(kMapRows * column + row);
            const auto at = static_cast<std::size_t>(cell) * 2;
            // High byte first. The top bit is masked off because in the packed stream it marks a
            // short code, so a literal word has only 15 bits to compare.
            words_[word] = static_cast<std::uint16_t>(((dump[at] << 8) | dump[at + 1]) & 0x7FFF);
            present_[word] = 1;
        }
        maxLength_ = 2 * cells;
        // Map words agree whole or not at all, so an odd minimum rises to the next even one, 5 to
        // 6. One above maxLength_ stays as given and is refused below.
        if (minLength % 2 != 0 && minLength < maxLength_) ++minLength;
    }
    if (minLength < 1 || minLength > maxLength_) {
        throw ELimitError("a match needs from 1 to " + std::to_string(maxLength_) +
                          " bytes of this dump, not " + std::to_string(minLength));
    }
    minLength_ = minLength;
}

std::int32_t TFindPattern::DefaultMinLength(FindKind kind, std::span<const std::uint8_t> dump, bool partial) {
    const std::int32_t most =
        kind == FindKind::Data
            ? static_cast<std::int32_t>(std::min<std::size_t>(dump.size(), kFindMaxDataLength))
            : 2 * MapCells(dump);
    // A dump shorter than the default lowers the minimum to its own size, so that it can still
    // match.
    if (partial) return std::min(kFindDefaultPartialLength, most);
    if (kind == FindKind::Data && dump.size() > static_cast<std::size_t>(kFindMaxDataLength)) {
        throw ELimitError("the dump holds " + std::to_string(dump.size()) +
                          " bytes, more than a block unpacks to (65535): give --partial or --min");
    }
    return most;
}

// The checks of one offset, over the bytes of one scan.
class FindScanner {
public:
    FindScanner(std::span<const std::uint8_t> bytes, const TFindPattern& pattern)
        : in_(bytes.data()), size_(bytes.size()), p_(pattern) {}

    // A data block at index at: the bytes that agree, and the packed bytes
    // that unpacking them consumes.
    bool Data(std::size_t at, FindMatch& match) const {
        const std::size_t end = std::min(size_, at + kFindWindow);
        const std::int32_t target = p_.maxLength_;
        const std::uint8_t* want = p_.bytes_.data();
        std::size_t p = at;
        std::size_t packedEnd = at;
        std::int32_t pos = 0;
        while (pos < target && p < end) {
            const std::uint8_t header = in_[p++];
            if (header < 0x80) {
                const std::int32_t count = header + 1;
                const auto present = static_cast<std::int32_t>(std::min<std::size_t>(count, end - p));
                const std::int32_t compared = std::min(present, target - pos);
                const std::int32_t agreed = Agreeing(in_ + p, want + pos, compared);
                // Leaving before packedEnd moves keeps a packet that adds nothing out of
                // packedSize.
                if (agreed == 0) break;
                pos += agreed;
                // The literal counts as consumed up to the window's end, even if only its first
                // bytes agree or the dump ends inside it.
                p += static_cast<std::size_t>(present);
                packedEnd = p;
                if (agreed < compared || present < count) break;
            } else {
                if (p >= end || in_[p] != want[pos]) break;
                ++p;
                const std::int32_t compared = std::min(257 - header, target - pos);
                // Header 0xFE means 257 - 254 = 3 copies. If the dump has only 2 equal bytes here,
                // 2 are added and the scan ends; if the dump itself ends after those 2, compared
                // is 2 as well and the packet agrees in full.
                const std::int32_t agreed = std::min(p_.runs_[static_cast<std::size_t>(pos)], compared);
                pos += agreed;
                packedEnd = p;
                if (agreed < compared) break;
            }
        }
        if (pos < p_.minLength_) return false;
        match.length = pos;
        match.packedSize = static_cast<std::int32_t>(packedEnd - at);
        return true;
    }

    // A map block at index at: the whole grid's codes must lie in the window.
    bool Map(std::size_t at, FindMatch& match) const {
        // at must not exceed size_, or the subtraction wraps; FindBlocks passes only offsets below
        // it.
        const std::size_t available = std::min(size_ - at, static_cast<std::size_t>(kFindWindow));
        const std::size_t bits = available * 8;
        const std::uint8_t* in = in_ + at;
        const std::int32_t needed = p_.minLength_ / 2;
        std::uint16_t counter = 0;
        std::uint16_t previous = 0;
        std::size_t bitPos = 0;
        std::int32_t agreed = 0;
        bool differs = false;
        for (std::int32_t k = 0; k < kGridWords; ++k) {
            const std::uint32_t next = Next16(in, available, bitPos);
            std::uint16_t word;
            if ((next & 0x8000U) == 0) {
                // Next16 fills up with zeros past the window, which would look like a literal
                // word, so the length has to be checked before the code is accepted.
                if (bitPos + 16 > bits) return false;
                bitPos += 16;
                word = static_cast<std::uint16_t>(next);
                previous = word;
            } else {
                if (bitPos + 2 > bits) return false;
                bitPos += 2;
                // After a top bit of 1, a 0 repeats the previous word and a 1 takes the counter
                // and steps it. A literal word changes previous but leaves the counter alone.
                if ((next & 0x4000U) == 0) {
                    word = previous;
                } else {
                    word = counter;
                    previous = counter;
                    ++counter;
                }
            }
            const auto i = static_cast<std::size_t>(k);
            // Cells that the dump lacks are decoded but not counted. After a difference the
            // decoding still goes on to the last grid word, because packedSize needs the end of
            // the whole block.
            if (differs || p_.present_[i] == 0) continue;
            if (word == p_.words_[i]) {
                ++agreed;
            } else {
                // Most useful at the first words: an offset that differs too early is dropped
                // without decoding the rest of the grid.
                if (agreed < needed) return false;
                differs = true;
            }
        }
        if (agreed < needed) return false;
        match.length = 2 * agreed;
        // A byte that is only begun counts in full: 17 bits take 3 bytes.
        match.packedSize = static_cast<std::int32_t>((bitPos + 7) / 8);
        return true;
    }

    // The dump's first byte (data).
    int FirstByte() const { return p_.bytes_.front(); }

private:
    // The 16 bits from bit bitPos on, first bit on top; bits past the
    // available bytes read as 0.
    static std::uint32_t Next16(const std::uint8_t* in, std::size_t available, std::size_t bitPos) {
        const std::size_t byte = bitPos / 8;
        std::uint32_t v;
        if (byte + 3 <= available) {
            v = (std::uint32_t{in[byte]} << 16) | (std::uint32_t{in[byte + 1]} << 8) | in[byte + 2];
        } else {
            v = 0;
            for (std::size_t t = 0; t < 3; ++t)
                v = (v << 8) | (byte + t < available ? in[byte + t] : 0U);
        }
        // Bit 13 lies 5 bits into byte 1: of the 24 bits in v, the shift by 3 drops the lowest and
        // the mask drops the 5 on top.
        return (v >> (8 - bitPos % 8)) & 0xFFFFU;
    }

    const std::uint8_t* in_;
    std::size_t size_;
    const TFindPattern& p_;
};

std::vector<FindMatch> FindBlocks(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last,
                                  const TFindPattern& pattern, std::int64_t base) {
    std::vector<FindMatch> matches;
    // last limits only where a block may start. The scanner gets all of bytes, so a block that
    // starts before last can run on past it.
    last = std::min(last, bytes.size());
    if (first >= last) return matches;
    const FindScanner scanner(bytes, pattern);
    FindMatch match;
    if (pattern.Kind() == FindKind::Map) {
        for (std::size_t at = first; at < last; ++at) {
            if (!scanner.Map(at, match)) continue;
            match.offset = base + static_cast<std::int64_t>(at);
            matches.push_back(match);
        }
        return matches;
    }
    // The first unpacked byte is the byte after the header, whether the
    // packet is a literal or a run: only the offsets before a copy of the
    // dump's first byte are checked.
    const std::uint8_t* in = bytes.data();
    const int firstByte = scanner.FirstByte();
    // The search looks at the byte after each header, so its range is shifted by one: starts 0 to
    // 9 need bytes 1 to 10, as far as bytes reaches.
    const std::size_t searchEnd = std::min(last + 1, bytes.size());
    std::size_t from = first + 1;
    while (from < searchEnd) {
        const void* hit = std::memchr(in + from, firstByte, searchEnd - from);
        if (hit == nullptr) break;
        const auto index = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - in);
        if (scanner.Data(index - 1, match)) {
            match.offset = base + static_cast<std::int64_t>(index - 1);
            matches.push_back(match);
        }
        // Going on from the next byte, not from the end of a match, also finds blocks that start
        // inside another one.
        from = index + 1;
    }
    return matches;
}

void SortLongestFirst(std::vector<FindMatch>& matches) {
    std::stable_sort(matches.begin(), matches.end(), [](const FindMatch& a, const FindMatch& b) {
        // Equal lengths go by ascending offset, so the order does not depend on how the list was
        // gathered.
        return a.length != b.length ? a.length > b.length : a.offset < b.offset;
    });
}

} // namespace velmor
