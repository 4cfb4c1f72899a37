/*
 * Tries every start offset in a range by unpacking a block there and measuring how far the result
 * agrees with the dump. Each unpack uses a new TRLE, so only the scratch arrays carry over between
 * offsets. Data is compared byte by byte, maps in the codec's column order, and a match is kept
 * when its agreed length reaches minLength.
 */
#include "ReferenceFind.h"

#include <algorithm>

#include "velmor/ByteArray.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"

namespace velmor::reference {

namespace {

std::int32_t Agreeing(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return static_cast<std::int32_t>(i);
}

// out: room for the compared part of the dump.
bool DataAt(std::span<const std::uint8_t> window, std::span<const std::uint8_t> dump, std::int32_t minLength,
            std::span<std::uint8_t> out, FindMatch& match) {
    // out still holds bytes from earlier offsets, so only the produced part may be compared.
    const std::uint16_t produced = UnpackedPart(TRLE().DecompressData(window, out));
    const std::int32_t length = Agreeing(out.first(produced), dump);
    if (length < minLength) return false;
    match.length = length;
    // The first pass may have read packed bytes beyond the agreed part. Unpacking again into
    // exactly length bytes gives the packed size that belongs to the match.
    match.packedSize = PackedPart(TRLE().DecompressData(window, out.first(static_cast<std::size_t>(length))));
    return true;
}

// packed and words: arrays to reuse.
bool MapAt(std::span<const std::uint8_t> window, std::span<const std::uint8_t> dump, std::int32_t minLength,
           ByteArray& packed, ByteArray& words, FindMatch& match) {
    // A whole grid packs to at most two bytes a word.
    packed.assign(window.begin(), window.begin() + std::min(window.size(), kMapBytes));
    TResultPair result = 0;
    try {
        result = TRLE().DecompressMap(packed, words);
    } catch (const EAccessViolation&) {
        // A failed unpack rejects the offset, even if its first columns would have agreed.
        return false;
    }
    ByteArray grid(kMapBytes);
    CodecOrderToGrid(words, grid);
    const std::size_t cells = std::min(dump.size(), kMapBytes) / 2;
    std::int32_t agreed = 0;
    for (int column = 0; column < kMapColumns; ++column) {
        for (int row = 0; row < kMapRows; ++row) {
            const auto cell = static_cast<std::size_t>(row * kMapColumns + column);
            // Cells are walked by column but the dump ends in row order, so a cell it lacks is
            // skipped and the walk goes on. A 100-byte dump has 50 cells: column 0 compares rows 0
            // and 1, column 10 only row 0.
            if (cell >= cells) continue;
            const int got = (grid[2 * cell] << 8) | grid[2 * cell + 1];
            // A packed literal has 15 bits, so a dump word 0x8005 is compared as 0x0005.
            const int want = ((dump[2 * cell] << 8) | dump[2 * cell + 1]) & 0x7FFF;
            if (got != want) goto compared;
            ++agreed;
        }
    }
compared:
    if (2 * agreed < minLength) return false;
    match.length = 2 * agreed;
    // This size covers the whole unpacked grid, even when fewer cells agreed.
    match.packedSize = PackedPart(result);
    return true;
}

} // namespace

std::vector<FindMatch> FindBlocksPlain(std::span<const std::uint8_t> bytes, std::size_t first,
                                       std::size_t last, FindKind kind, std::span<const std::uint8_t> dump,
                                       std::int32_t minLength, std::int64_t base) {
    std::vector<FindMatch> matches;
    std::vector<std::uint8_t> out(std::min<std::size_t>(dump.size(), kFindMaxDataLength));
    ByteArray packed;
    packed.reserve(kMapBytes);
    ByteArray words(kMapBytes);
    for (std::size_t at = first; at < std::min(last, bytes.size()); ++at) {
        // The window may run past last, which limits only where a block starts.
        const auto window = bytes.subspan(at, std::min<std::size_t>(kFindWindow, bytes.size() - at));
        FindMatch match;
        const bool found = kind == FindKind::Data ? DataAt(window, dump, minLength, out, match)
                                                  : MapAt(window, dump, minLength, packed, words, match);
        if (!found) continue;
        match.offset = base + static_cast<std::int64_t>(at);
        matches.push_back(match);
    }
    return matches;
}

} // namespace velmor::reference
