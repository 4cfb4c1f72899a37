// libtiff's PackBits codec, reached through libtiff's public API alone: TIFF
// files held in memory (client I/O), 8-bit grey images whose rows are the
// bytes to pack. The other side of the side-by-side benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "velmor/ByteArray.h"

typedef struct tiff TIFF;

namespace velmor::bench {

struct MemoryFile;

// Packs an image of `rows` rows of `width` bytes as one strip. libtiff packs
// each row on its own. Its write buffer is allocated (and touched) once, as
// the output array of the other side is, and the finished strip is not
// copied anywhere: only the codec is timed.
class TiffPacker {
public:
    TiffPacker(std::size_t width, std::size_t rows);
    ~TiffPacker();
    TiffPacker(const TiffPacker&) = delete;
    TiffPacker& operator=(const TiffPacker&) = delete;

    // Packs width x rows bytes; returns the packed size, or 0 on failure.
    std::size_t Pack(const std::uint8_t* data);
    // The packed bytes of the last Pack.
    const std::uint8_t* Packed() const { return buffer_.data(); }

private:
    std::size_t width_;
    std::size_t rows_;
    ByteArray buffer_;
    std::unique_ptr<MemoryFile> file_;
};

// An image whose strips are the given packed blocks, each `rowsPerStrip` rows
// of `width` bytes, opened for reading with the file mapped: libtiff then
// unpacks straight from the packed bytes, without copying them first.
class TiffUnpacker {
public:
    TiffUnpacker(const std::vector<ByteArray>& strips, std::size_t width, std::size_t rowsPerStrip);
    ~TiffUnpacker();
    TiffUnpacker(const TiffUnpacker&) = delete;
    TiffUnpacker& operator=(const TiffUnpacker&) = delete;

    // Unpacks strip into out, which holds the strip's size; false on failure.
    bool Unpack(std::size_t strip, std::uint8_t* out, std::size_t size);

private:
    std::unique_ptr<MemoryFile> file_;
    TIFF* tiff_ = nullptr;
};

} // namespace velmor::bench
