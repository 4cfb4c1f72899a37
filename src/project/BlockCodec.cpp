#include "project/BlockCodec.h"

#include <algorithm>
#include <string>

#include "frame/BlockCodec.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace velmor::project {
namespace {

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

frame::Group GroupOf(BlockKind kind) {
    return kind == BlockKind::Map ? frame::Group::Map : frame::Group::Data;
}

} // namespace

UnpackedBlock UnpackBlock(std::span<const std::uint8_t> file, BlockKind kind, std::int64_t offset,
                          std::int32_t size) {
    MemoryBytes bytes(file);
    return UnpackBlock(bytes, kind, offset, size);
}

UnpackedBlock UnpackBlock(FileBytes& file, BlockKind kind, std::int64_t offset, std::int32_t size) {
    const std::int64_t length = file.Length();
    // An offset at the end of the file leaves an empty window: nothing to read.
    const std::int64_t window = frame::ReadWindowLength(length, offset);
    if (window <= 0) {
        throw EBlockError("its offset $" + IntToHex(offset, 6) + " lies past the end of the file (" +
                          Bytes(length) + ")");
    }
    ByteArray packed(static_cast<std::size_t>(window));
    file.Read(offset, packed);

    UnpackedBlock block;
    block.bytes.assign(static_cast<std::size_t>(size), 0);
    TRLE codec;
    try {
        block.packedSize = PackedPart(frame::UnpackBlock(codec, GroupOf(kind), packed, block.bytes));
    } catch (const EAccessViolation&) {
        throw EBlockError(
            "the packed bytes at its offset end before its " + Bytes(size) + " are unpacked (read from " +
            Bytes(window) +
            (window < frame::kReadWindow ? " up to the end of the file)" : ", the read window)"));
    }
    // A map block is its grid, whatever follows it in the unpacked bytes.
    if (kind == BlockKind::Map) block.bytes.resize(kMapBytes, 0);
    block.packed.assign(packed.begin(), packed.begin() + block.packedSize);
    return block;
}

ByteArray PackBlock(BlockKind kind, std::span<const std::uint8_t> bytes, bool shortest) {
    ByteArray packed;
    TRLE codec;
    if (kind == BlockKind::Map) {
        // Only the grid is packed; every word is a 16-bit literal at most.
        const ByteArray grid(bytes.begin(), bytes.begin() + std::min(bytes.size(), kMapBytes));
        packed.assign(grid.size(), 0);
        packed.resize(static_cast<std::size_t>(frame::PackMap(codec, grid, packed, shortest)));
    } else {
        const auto count = static_cast<std::int32_t>(bytes.size());
        const ByteArray input(bytes.begin(), bytes.end());
        packed.assign(static_cast<std::size_t>(MaxPackedDataSize(count)), 0);
        packed.resize(static_cast<std::size_t>(shortest ? CompressDataBest(input, packed, count)
                                                        : codec.CompressData(input, packed, count)));
    }
    return packed;
}

} // namespace velmor::project
