// The map code of a word: the one rule that every map packer follows (the
// fast and the plain loop of TRLE::CompressMap and CompressMapBest). Internal
// to the core.
#pragma once

#include <cstdint>

namespace velmor::mapcode {

// One code of the packed map, as its bits (right-aligned) and their number.
struct MapCode {
    std::uint32_t bits;
    std::uint32_t length;
};

// 1 1: the counter; 1 0: the previous word; 0 + 15 bits: a literal.
constexpr MapCode kCounterCode{3U, 2U};
constexpr MapCode kPreviousCode{2U, 2U};
constexpr MapCode LiteralCode(std::uint16_t word) noexcept { return {std::uint32_t{word & 0x7FFFU}, 16U}; }

// The counter and the previous word, which decide the code of each word. Both
// start at 0, as the unpacker's do.
class MapCoder {
public:
    // The code of word, chosen without branches (map words are not
    // predictable enough for a branch per word); the counter wins over the
    // previous word. The counter then rises when it was coded, and the word
    // is the previous word whatever its code.
    MapCode Next(std::uint16_t word) noexcept {
        const bool isCounter = word == counter_;
        const bool isShort = isCounter || word == previous_;
        const std::uint32_t bits = isCounter ? kCounterCode.bits
                                   : isShort ? kPreviousCode.bits
                                             : LiteralCode(word).bits;
        counter_ = static_cast<std::uint16_t>(counter_ + (isCounter ? 1 : 0));
        previous_ = word;
        return {bits, isShort ? 2U : 16U};
    }

private:
    std::uint16_t counter_ = 0;
    std::uint16_t previous_ = 0;
};

} // namespace velmor::mapcode
