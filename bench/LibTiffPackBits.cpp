#include "LibTiffPackBits.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace velmor::bench {

// A TIFF file in memory. With `discard` set, written bytes are only counted.
struct MemoryFile {
    ByteArray bytes;
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    bool discard = false;
};

namespace {

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t n) {
    MemoryFile& f = FileOf(handle);
    const auto count = static_cast<tmsize_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f.size - std::min(f.pos, f.size)));
    if (count > 0) std::memcpy(buffer, f.bytes.data() + f.pos, static_cast<std::size_t>(count));
    f.pos += static_cast<std::uint64_t>(count);
    return count;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t n) {
    MemoryFile& f = FileOf(handle);
    const std::uint64_t end = f.pos + static_cast<std::uint64_t>(n);
    if (!f.discard) {
        if (f.bytes.size() < end) f.bytes.resize(end);
        std::memcpy(f.bytes.data() + f.pos, buffer, static_cast<std::size_t>(n));
    }
    f.pos = end;
    f.size = std::max(f.size, end);
    return n;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& f = FileOf(handle);
    if (whence == SEEK_CUR) offset += f.pos;
    if (whence == SEEK_END) offset += f.size;
    f.pos = offset;
    return offset;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return FileOf(handle).size; }

int MapProc(thandle_t handle, void** base, toff_t* size) {
    MemoryFile& f = FileOf(handle);
    if (f.discard) return 0;
    *base = f.bytes.data();
    *size = f.size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

TIFF* Open(MemoryFile& file, const char* mode) {
    file.pos = 0;
    return TIFFClientOpen("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                          UnmapProc);
}

void SetGreyImage(TIFF* tiff, std::size_t width, std::size_t rows, std::size_t rowsPerStrip) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
}

// libtiff reports through handlers that print; the benchmark checks results.
void QuietLibTiff() { TIFFSetWarningHandler(nullptr); }

} // namespace

TiffPacker::TiffPacker(std::size_t width, std::size_t rows)
    : width_(width), rows_(rows),
      // PackBits never grows a row by more than one byte in 128, plus one.
      buffer_(width * rows + rows * (width / 128 + 2) + 4096, 0), file_(std::make_unique<MemoryFile>()) {
    QuietLibTiff();
    file_->discard = true;
}

TiffPacker::~TiffPacker() = default;

std::size_t TiffPacker::Pack(const std::uint8_t* data) {
    file_->size = 0;
    TIFF* tiff = Open(*file_, "w");
    if (tiff == nullptr) return 0;
    SetGreyImage(tiff, width_, rows_, rows_);
    std::size_t packed = 0;
    if (TIFFWriteBufferSetup(tiff, buffer_.data(), static_cast<tmsize_t>(buffer_.size())) == 1 &&
        TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(data),
                              static_cast<tmsize_t>(width_ * rows_)) >= 0) {
        // The whole strip fits the buffer, so it is written (and counted) at
        // once, from the buffer's start.
        std::uint64_t* counts = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && counts != nullptr) {
            packed = static_cast<std::size_t>(counts[0]);
        }
    }
    TIFFClose(tiff);
    return packed;
}

TiffUnpacker::TiffUnpacker(const std::vector<ByteArray>& strips, std::size_t width, std::size_t rowsPerStrip)
    : file_(std::make_unique<MemoryFile>()) {
    QuietLibTiff();
    TIFF* writer = Open(*file_, "w");
    if (writer == nullptr) throw std::runtime_error("libtiff cannot create a file");
    SetGreyImage(writer, width, strips.size() * rowsPerStrip, rowsPerStrip);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (TIFFWriteRawStrip(writer, static_cast<std::uint32_t>(i),
                              const_cast<std::uint8_t*>(strips[i].data()),
                              static_cast<tmsize_t>(strips[i].size())) < 0) {
            TIFFClose(writer);
            throw std::runtime_error("libtiff cannot write a raw strip");
        }
    }
    TIFFClose(writer);
    tiff_ = Open(*file_, "r");
    if (tiff_ == nullptr) throw std::runtime_error("libtiff cannot read its own file");
}

TiffUnpacker::~TiffUnpacker() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
}

bool TiffUnpacker::Unpack(std::size_t strip, std::uint8_t* out, std::size_t size) {
    return TIFFReadEncodedStrip(tiff_, static_cast<std::uint32_t>(strip), out, static_cast<tmsize_t>(size)) ==
           static_cast<tmsize_t>(size);
}

} // namespace velmor::bench
