#include "project/BlockCodec.h"

#include <algorithm>
#include <string>
#include <utility>

#include "block/BlockCodec.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"

namespace velmor::project {
namespace {

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

} // namespace

UnpackedBlock UnpackBlock(std::span<const std::uint8_t> file, BlockKind kind, std::int64_t offset,
                          std::int32_t size) {
    MemoryBytes bytes(file);
    return UnpackBlock(bytes, kind, offset, size);
}

UnpackedBlock UnpackBlock(FileBytes& file, BlockKind kind, std::int64_t offset, std::int32_t size) {
    const std::int64_t length = file.Length();
    // An offset at the end of the file leaves an empty window: nothing to read.
    const std::int64_t window = block::ReadWindowLength(length, offset);
    if (window <= 0) {
        throw EBlockError("its offset $" + IntToHex(offset, 6) + " lies past the end of the file (" +
                          Bytes(length) + ")");
    }
    ByteArray packed(static_cast<std::size_t>(window));
    file.Read(offset, packed);

    UnpackedBlock result;
    try {
        block::UnpackedBlock unpacked = block::UnpackBlock(kind, packed, size);
        result.bytes = std::move(unpacked.bytes);
        result.packedSize = unpacked.packedSize;
    } catch (const EAccessViolation&) {
        throw EBlockError(
            "the packed bytes at its offset end before its " + Bytes(size) + " are unpacked (read from " +
            Bytes(window) +
            (window < block::kReadWindow ? " up to the end of the file)" : ", the read window)"));
    }
    // A map block is its grid, whatever follows it in the unpacked bytes.
    if (kind == BlockKind::Map) result.bytes.resize(kMapBytes, 0);
    result.packed.assign(packed.begin(), packed.begin() + result.packedSize);
    return result;
}

ByteArray PackBlock(BlockKind kind, std::span<const std::uint8_t> bytes, bool shortest) {
    // A map block is its grid: only the grid is packed.
    if (kind == BlockKind::Map) bytes = bytes.first(std::min(bytes.size(), kMapBytes));
    return block::PackBlock(kind, bytes, shortest);
}

} // namespace velmor::project
