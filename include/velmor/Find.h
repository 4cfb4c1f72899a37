// Finding packed blocks by what they unpack to: every offset of a file from
// which the data codec gives a dump's bytes, or the map codec a grid's words.
//
// A data match starts at an offset whose unpacking gives the dump's bytes from
// its first byte on; its length is the number of bytes that agree before the
// first one that differs (or the end of the dump), and its packed size is what
// unpacking that many bytes consumes. A map match is an offset whose stream
// holds a whole grid's codes; its length counts, two bytes a word, the words
// that agree (in the codec's column order) before the first one that differs.
// Bit 15 of a dump's words is not compared: the packed form does not keep it.
// A map dump shorter than a grid holds its first cells; the others are not
// compared.
//
// Each offset stops at its first wrong byte, so a scan costs about one
// unpacked byte an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor {

enum class FindKind { Data, Map };

// The packed bytes of a block lie within this many bytes from its offset, as
// the window reads them.
inline constexpr std::int32_t kFindWindow = 16'383;
// The most bytes a data block unpacks to: the compared part of a data dump.
inline constexpr std::int32_t kFindMaxDataLength = 65'535;
// The least length a --partial match needs when no other is given.
inline constexpr std::int32_t kFindDefaultPartialLength = 64;

struct FindMatch {
    std::int64_t offset = 0;     // the block's first packed byte in the file
    std::int32_t length = 0;     // the bytes that agree with the dump
    std::int32_t packedSize = 0; // the packed bytes of those (a map: of its whole grid)

    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

// What a scan looks for, prepared once from a dump.
class TFindPattern {
public:
    // kind Data: the dump's bytes (the first kFindMaxDataLength of them can
    // match). kind Map: a grid in row order (28 rows of 40 big-endian words);
    // bytes past the grid are not compared. minLength: the bytes a match
    // needs; a map rounds it up to whole words. Throws ELimitError for an
    // empty dump (or a map dump without one whole word), or a minLength below
    // 1 or above what the dump can match, the message saying which.
    TFindPattern(FindKind kind, std::span<const std::uint8_t> dump, std::int32_t minLength);

    FindKind Kind() const noexcept { return kind_; }
    std::int32_t MinLength() const noexcept { return minLength_; }
    // The longest match the dump allows: its bytes a block can hold (data),
    // or two bytes for every cell it holds (map).
    std::int32_t MaxLength() const noexcept { return maxLength_; }

    // The length (bytes) a match needs when the caller names none: all the
    // dump can match, or kFindDefaultPartialLength (at most MaxLength) for a
    // partial match. Throws ELimitError for a data dump longer than a block
    // can be when partial is false.
    static std::int32_t DefaultMinLength(FindKind kind, std::span<const std::uint8_t> dump, bool partial);

private:
    friend class FindScanner;
    FindKind kind_;
    std::int32_t minLength_ = 0;
    std::int32_t maxLength_ = 0;
    std::vector<std::uint8_t> bytes_;   // data: the compared bytes
    std::vector<std::int32_t> runs_;    // data: the run of equal bytes from each index
    std::vector<std::uint16_t> words_;  // map: the words in codec order, bit 15 cleared
    std::vector<std::uint8_t> present_; // map: 1 where the dump holds the cell
};

// Scans the offsets first to last - 1 of bytes (indices into bytes; last at
// most bytes.size()). A block's packed bytes are read from at most
// kFindWindow bytes at its offset, never past the end of bytes, which should
// therefore reach kFindWindow - 1 bytes past last or be the file's end.
// Reports each offset as base + its index, in offset order.
std::vector<FindMatch> FindBlocks(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last,
                                  const TFindPattern& pattern, std::int64_t base = 0);

// Orders matches longest first, then by offset.
void SortLongestFirst(std::vector<FindMatch>& matches);

} // namespace velmor
