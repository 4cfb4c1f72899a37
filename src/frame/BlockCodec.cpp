#include "frame/BlockCodec.h"

#include <algorithm>

#include "frame/EntryErrors.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/RLEBest.h"

namespace velmor::frame {

void CheckCompressInput(Group group, std::int64_t size) {
    // Every count is 32-bit: the input, and for data also its largest packed
    // size, which the output buffer must hold.
    if (group == Group::Data && size > kMaxDataInputSize) throw ELimitError(ErrorCode::DataInputTooLarge);
    if (size > kMaxInputSize) throw ELimitError(ErrorCode::MapInputTooLarge);
    if (group == Group::Map && size < static_cast<std::int64_t>(kMapBytes)) {
        throw ELimitError(ErrorCode::MapFileTooShort);
    }
}

void CheckUnpackedSize(Group group, std::int32_t size, const std::string& text) {
    // The unpacked size fits the 16-bit half of the result pair, and a map's
    // holds its whole grid.
    const EntryRange sizes{group == Group::Map ? static_cast<std::int64_t>(kMapBytes) : 0, kMaxUnpackedSize};
    if (size < 0 || size > kMaxUnpackedSize) {
        throw EEntryRangeError(ErrorText(ErrorCode::RangeCheck), Entry::Size, text, sizes);
    }
    if (size < sizes.low) throw EEntryLimitError(ErrorCode::MapSizeTooSmall, Entry::Size, text, sizes);
}

std::int64_t ReadWindowLength(std::int64_t fileSize, std::int64_t offset) {
    if (offset < 0 || offset > fileSize) return -1;
    return std::min<std::int64_t>(fileSize - offset, kReadWindow);
}

std::int32_t PackMap(TRLE& codec, const ByteArray& grid, ByteArray& output, bool shortest) {
    const auto length = static_cast<std::int32_t>(grid.size());
    // The codec takes the grid column by column; the bytes after the grid
    // stay zero words.
    ByteArray words(grid.size(), 0);
    GridToCodecOrder(grid, words);
    return shortest ? CompressMapBest(words, output, length) : codec.CompressMap(words, output, length);
}

TResultPair UnpackDataBlock(TRLE& codec, std::span<const std::uint8_t> window,
                            std::span<std::uint8_t> output) {
    const TResultPair result = codec.DecompressData(window, output);
    // A block cut short by the end of the file or of the read window is an
    // overrun, as for a map: the output would lack bytes.
    if (UnpackedPart(result) < output.size()) throw EAccessViolation();
    return result;
}

TResultPair UnpackBlock(TRLE& codec, Group group, const ByteArray& window, std::span<std::uint8_t> output) {
    if (group == Group::Data) return UnpackDataBlock(codec, window, output);
    ByteArray words(output.size(), 0);
    const TResultPair result = codec.DecompressMap(window, words);
    // Only the grid is unpacked into the output; what follows it is zero,
    // never bytes of an earlier command.
    ByteArray grid(output.size(), 0);
    CodecOrderToGrid(words, grid);
    std::copy(grid.begin(), grid.end(), output.begin());
    return result;
}

} // namespace velmor::frame
