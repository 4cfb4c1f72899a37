#include "block/BlockCodec.h"

#include <algorithm>
#include <limits>

#include "block/EntryErrors.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/RLEBest.h"

namespace velmor::block {

void CheckCompressInput(Kind kind, std::int64_t size) {
    // Every count is 32-bit: the input, and for data also its largest packed
    // size, which the output buffer must hold.
    if (kind == Kind::Data && size > kMaxDataInputSize) throw ELimitError(ErrorCode::DataInputTooLarge);
    if (size > kMaxInputSize) throw ELimitError(ErrorCode::MapInputTooLarge);
    if (kind == Kind::Map && size < static_cast<std::int64_t>(kMapBytes)) {
        throw ELimitError(ErrorCode::MapFileTooShort);
    }
}

void CheckUnpackedSize(Kind kind, std::int32_t size, const std::string& text) {
    // The unpacked size fits the 16-bit half of the result pair, and a map's
    // holds its whole grid.
    const EntryRange sizes{kind == Kind::Map ? static_cast<std::int64_t>(kMapBytes) : 0, kMaxUnpackedSize};
    if (size < 0 || size > kMaxUnpackedSize) {
        throw EEntryRangeError(ErrorText(ErrorCode::RangeCheck), Entry::Size, text, sizes);
    }
    if (size < sizes.low) throw EEntryLimitError(ErrorCode::MapSizeTooSmall, Entry::Size, text, sizes);
}

void CheckUnpackedCount(Kind kind, std::int64_t size) {
    // A number beyond 32 bits is out of range as any other above 65,535.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    CheckUnpackedSize(kind, static_cast<std::int32_t>(std::clamp<std::int64_t>(size, -1, kLargest)),
                      std::to_string(size));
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

ByteArray PackBlock(Kind kind, std::span<const std::uint8_t> unpacked, bool shortest) {
    CheckCompressInput(kind, static_cast<std::int64_t>(unpacked.size()));
    const ByteArray input(unpacked.begin(), unpacked.end());
    const auto count = static_cast<std::int32_t>(input.size());
    TRLE codec;
    ByteArray output;
    std::int32_t packed = 0;
    if (kind == Kind::Map) {
        // Every word is a 16-bit literal at most.
        output.resize(input.size());
        packed = PackMap(codec, input, output, shortest);
    } else {
        output.resize(static_cast<std::size_t>(MaxPackedDataSize(count)));
        packed = shortest ? CompressDataBest(input, output, count) : codec.CompressData(input, output, count);
    }
    output.resize(static_cast<std::size_t>(packed));
    return output;
}

namespace {

void SetProgress(Progress* progress, std::size_t read, std::size_t written) {
    if (progress != nullptr) *progress = {read, written};
}

TResultPair UnpackData(TRLE& codec, std::span<const std::uint8_t> window, std::span<std::uint8_t> output,
                       Progress* progress) {
    const TResultPair result = codec.DecompressData(window, output);
    // The result pair keeps 16 bits of the packed count; a block of 65,535
    // bytes may take up to 66,047, which the codec's own count holds.
    const auto read = static_cast<std::size_t>(codec.GetPackedPos());
    // A block cut short by the end of the file or of the read window is an
    // overrun, as for a map: the output would lack bytes.
    if (UnpackedPart(result) < output.size()) {
        SetProgress(progress, read, static_cast<std::size_t>(codec.GetUnpackedPos()));
        throw EAccessViolation();
    }
    SetProgress(progress, read, output.size());
    return result;
}

TResultPair UnpackMap(TRLE& codec, std::span<const std::uint8_t> window, std::span<std::uint8_t> output,
                      Progress* progress) {
    // The map codec reads at most 16 bits a word, as many bytes as it
    // unpacks: no byte after those can change the result, so only they are
    // copied into the Byte array that it reads.
    const ByteArray packed(window.begin(), window.begin() + std::min(window.size(), output.size()));
    ByteArray words(output.size(), 0);
    // Only the grid is unpacked into the output; what follows it is zero,
    // never bytes of an earlier command. The words unpacked before an overrun
    // are put in their places too.
    auto intoGrid = [&] {
        ByteArray grid(output.size(), 0);
        CodecOrderToGrid(words, grid);
        std::copy(grid.begin(), grid.end(), output.begin());
    };
    // The bytes read come from the reader's own count: the result pair keeps
    // only 16 bits of it, and a map of literals past 65,535 bytes reads more.
    auto bytesRead = [&] { return (static_cast<std::size_t>(codec.GetReader()->GetBitPos()) + 7) / 8; };
    try {
        const TResultPair result = codec.DecompressMap(packed, words);
        intoGrid();
        SetProgress(progress, bytesRead(), output.size());
        return result;
    } catch (const EAccessViolation&) {
        intoGrid();
        SetProgress(progress, bytesRead(), 2 * static_cast<std::size_t>(codec.GetUnpackedPos()));
        throw;
    }
}

} // namespace

TResultPair UnpackBlock(TRLE& codec, Kind kind, std::span<const std::uint8_t> window,
                        std::span<std::uint8_t> output, Progress* progress) {
    return kind == Kind::Data ? UnpackData(codec, window, output, progress)
                              : UnpackMap(codec, window, output, progress);
}

UnpackedBlock UnpackBlock(Kind kind, std::span<const std::uint8_t> window, std::int32_t size) {
    UnpackedBlock block;
    block.bytes.assign(static_cast<std::size_t>(size), 0);
    TRLE codec;
    block.packedSize = PackedPart(UnpackBlock(codec, kind, window, block.bytes));
    return block;
}

} // namespace velmor::block
