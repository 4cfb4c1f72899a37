// A block of a project as the window reads and packs it, over the bytes of
// the file that holds it.
#pragma once

#include <cstdint>
#include <span>

#include "project/FileBytes.h"
#include "project/ProjectFile.h"
#include "velmor/ByteArray.h"
#include <string>
#include <utility>

#include "velmor/Errors.h"

namespace velmor::project {

// A block that cannot be read where the table puts it; the message says why
// (without naming the block).
class EBlockError : public Exception {
public:
    explicit EBlockError(std::string message) : Exception(ErrorCode::Block, std::move(message)) {}
};

struct UnpackedBlock {
    std::int32_t packedSize = 0; // the packed bytes it takes from its offset
    ByteArray bytes;  // the unpacked bytes; a map's grid, row by row, as decompress --map writes it
    ByteArray packed; // the packed bytes, packedSize of them
};

// Unpacks size bytes (a map: its grid) of the block at offset of file, read
// as the window reads it: from at most kReadWindow bytes from the offset (all
// that is read of the file). Throws EBlockError when the offset lies at or
// past the file's end, or the packed bytes end before the block is unpacked.
UnpackedBlock UnpackBlock(FileBytes& file, BlockKind kind, std::int64_t offset, std::int32_t size);
UnpackedBlock UnpackBlock(std::span<const std::uint8_t> file, BlockKind kind, std::int64_t offset,
                          std::int32_t size);

// Packs a block's unpacked bytes (a map: its grid, kMapBytes bytes) with the
// window's rule, or with the shortest packing.
ByteArray PackBlock(BlockKind kind, std::span<const std::uint8_t> bytes, bool shortest);

} // namespace velmor::project
