// Plain models of the two packed formats, written from the format
// descriptions and kept apart from the codec, against which the fuzz
// targets check the codec's results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Packed data: 00-7F literal of h + 1 bytes, 80 repeat of 129, 81-FF repeat
// of 257 - h. Unpacks until `want` bytes exist; a packet reaching beyond that
// is cut, a packet cut by the end of the packed bytes ends the unpacking.
// Every packed byte read counts as consumed.
struct DataModelResult {
    Bytes out;
    std::size_t consumed = 0;
};

inline DataModelResult UnpackDataModel(const Bytes& packed, std::size_t want) {
    DataModelResult r;
    std::size_t at = 0;
    while (r.out.size() < want && at < packed.size()) {
        const std::uint8_t header = packed[at];
        if (header < 0x80) {
            // A literal cut by the end gives the bytes that are there.
            const std::size_t count = header + 1U;
            const std::size_t present = std::min(count, packed.size() - at - 1);
            const std::size_t taken = std::min(present, want - r.out.size());
            r.out.insert(r.out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         packed.begin() + static_cast<std::ptrdiff_t>(at + 1 + taken));
            at += 1 + present;
            if (present < count) break;
        } else {
            // A repeat without its value byte gives nothing.
            if (at + 2 > packed.size()) {
                at += 1;
                break;
            }
            const std::size_t count = header == 0x80 ? 129U : 257U - header;
            r.out.insert(r.out.end(), std::min(count, want - r.out.size()), packed[at + 1]);
            at += 2;
        }
    }
    r.consumed = at;
    return r;
}

// Packed map: bits most significant first; 1 1 the counter (then counter + 1),
// 1 0 the previous word, 0 + 15 bits a literal. Empty when the bits end
// inside a code; words then holds the words unpacked before.
struct MapModelResult {
    std::vector<std::uint16_t> words;
    std::size_t bits = 0;
    bool complete = false;
};

inline MapModelResult UnpackMapModel(const Bytes& packed, std::size_t wordCount) {
    MapModelResult r;
    std::size_t bit = 0;
    auto take = [&](int count, std::uint32_t& value) {
        value = 0;
        for (int k = 0; k < count; ++k) {
            if (bit >= packed.size() * 8) return false;
            value = (value << 1) | ((packed[bit / 8] >> (7 - bit % 8)) & 1U);
            ++bit;
        }
        return true;
    };
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
    while (r.words.size() < wordCount) {
        std::uint32_t flag = 0;
        if (!take(1, flag)) break;
        std::uint32_t value = 0;
        if (flag == 0) {
            if (!take(15, value)) break;
            previous = static_cast<std::uint16_t>(value);
            r.words.push_back(previous);
        } else {
            if (!take(1, value)) break;
            if (value == 1) {
                previous = counter;
                ++counter;
            }
            r.words.push_back(previous);
        }
    }
    r.bits = bit;
    r.complete = r.words.size() == wordCount;
    return r;
}

// The packer's choices: the counter before the previous word, then a literal
// of bits 14-0; the previous word keeps all 16 bits of the word coded last.
inline Bytes PackMapModel(const std::vector<std::uint16_t>& words) {
    std::vector<bool> bits;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
    for (const std::uint16_t word : words) {
        if (word == counter) {
            bits.insert(bits.end(), {true, true});
            previous = counter;
            ++counter;
        } else if (word == previous) {
            bits.insert(bits.end(), {true, false});
        } else {
            bits.push_back(false);
            for (int k = 14; k >= 0; --k)
                bits.push_back(((word >> k) & 1U) != 0);
            previous = word;
        }
    }
    Bytes packed((bits.size() + 7) / 8, 0);
    for (std::size_t k = 0; k < bits.size(); ++k)
        if (bits[k]) packed[k / 8] |= static_cast<std::uint8_t>(0x80U >> (k % 8));
    return packed;
}

} // namespace velmor::fuzz
