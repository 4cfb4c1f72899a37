// The functions of velmor.h: each checks its buffers and sizes once, here at
// the edge (every size_t is taken; what a function cannot use is refused or,
// for an input that is only read, bounded by what the function can read),
// calls the codec core or the commands' codec step (block/BlockCodec.h), and
// turns every exception into its status, so that none leaves the library.
#include "velmor/velmor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "block/BlockCodec.h"
#include "capi/Status.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace {

using velmor::ByteArray;
using velmor::block::Kind;

// The largest array that the bit writer takes: its bit count is 32-bit.
constexpr std::uint64_t kBitWriterMaxBytes = 268'435'455;

// The largest packed map of size bytes: 16 bits for each word of the grid and
// for the first word after it, 2 bits for each word after that (every word
// after the grid is a zero word, which follows a zero word: the previous
// word's code or the counter's).
constexpr std::uint64_t MapPackedBound(std::uint64_t size) {
    const std::uint64_t words = size / 2;
    const std::uint64_t full = std::min<std::uint64_t>(words, velmor::kMapBytes / 2 + 1);
    return (16 * full + 2 * (words - full) + 7) / 8;
}
static_assert(MapPackedBound(VELMOR_MAX_MAP_CODEC_INPUT) <= kBitWriterMaxBytes &&
                  MapPackedBound(VELMOR_MAX_MAP_CODEC_INPUT + 1ULL) > kBitWriterMaxBytes,
              "VELMOR_MAX_MAP_CODEC_INPUT is the largest map whose stream the bit writer holds");
static_assert(VELMOR_MAX_MAP_CODEC_INPUT <= VELMOR_MAX_MAP_INPUT);

// The packed bytes that unpacking size bytes can read: a packet gives at
// least one byte, from at most two packed bytes, but the last one may be a
// literal of 128 bytes cut after its first. A map's codes take at most 16
// bits a word.
std::size_t ReadableBytes(Kind group, std::size_t size) {
    return group == Kind::Data ? 2 * size + 128 : size;
}

// Runs body, which returns a status, and gives the status of any exception.
template <typename Body> int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return velmor::capi::CurrentExceptionStatus();
    }
}

std::span<const std::uint8_t> In(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

std::span<std::uint8_t> Out(void* data, std::size_t size) { return {static_cast<std::uint8_t*>(data), size}; }

// A size as the block layer's 64-bit counts take it.
std::int64_t SignedSize(std::size_t size) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
}

// A buffer may be NULL only when it is empty.
bool Missing(const void* data, std::size_t size) { return data == nullptr && size != 0; }

// Whether two buffers share a byte; compared as addresses, so that no end
// pointer is formed.
bool Overlap(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    if (aSize == 0 || bSize == 0) return false;
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x >= y ? x - y < bSize : y - x < aSize;
}

constexpr int Status(velmor_status status) { return static_cast<int>(status); }

void SetIf(std::size_t* target, std::size_t value) {
    if (target != nullptr) *target = value;
}

int CompressData(const void* src, std::size_t srcSize, void* dst, std::size_t dstCapacity,
                 std::size_t* packedSize, bool shortest) {
    if (Missing(src, srcSize) || packedSize == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        velmor::block::CheckCompressInput(Kind::Data, SignedSize(srcSize));
        const auto count = static_cast<std::int32_t>(srcSize);
        const auto bound = static_cast<std::size_t>(velmor::MaxPackedDataSize(count));
        const std::size_t room = std::min(dstCapacity, bound);
        if (Missing(dst, room)) return Status(VELMOR_ERROR_NULL_POINTER);
        if (Overlap(src, srcSize, dst, room)) return Status(VELMOR_ERROR_OVERLAP);
        const auto input = In(src, srcSize);
        std::int32_t packed = 0;
        if (room == bound && !shortest) {
            packed = velmor::TRLE().CompressData(input, Out(dst, room), count);
        } else {
            // The packers work in the whole bound (the shortest one keeps its
            // notes there): into a slot of the caller's below it, or for the
            // shortest packing, the result is copied when it fits.
            const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
            const std::span<std::uint8_t> work(scratch.get(), bound);
            packed = shortest ? velmor::CompressDataBest(input, work, count)
                              : velmor::TRLE().CompressData(input, work, count);
            if (static_cast<std::size_t>(packed) > room) return Status(VELMOR_ERROR_BUFFER_TOO_SMALL);
            std::copy_n(work.begin(), packed, Out(dst, room).begin());
        }
        *packedSize = static_cast<std::size_t>(packed);
        return Status(VELMOR_OK);
    });
}

// Packs a map as block::PackMap does, without a copy of the caller's map:
// only its grid is read, and the words after the grid are zero words.
int CompressMap(const void* src, std::size_t srcSize, void* dst, std::size_t dstCapacity,
                std::size_t* packedSize, bool shortest) {
    if (Missing(src, srcSize) || packedSize == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        velmor::block::CheckCompressInput(Kind::Map, SignedSize(srcSize));
        if (srcSize > VELMOR_MAX_MAP_CODEC_INPUT) return Status(VELMOR_ERROR_MAP_CODEC_LIMIT);
        const auto bound = static_cast<std::size_t>(MapPackedBound(srcSize));
        const std::size_t room = std::min(dstCapacity, bound);
        if (Missing(dst, room)) return Status(VELMOR_ERROR_NULL_POINTER);
        if (Overlap(src, srcSize, dst, room)) return Status(VELMOR_ERROR_OVERLAP);
        const auto* bytes = static_cast<const std::uint8_t*>(src);
        const ByteArray grid(bytes, bytes + velmor::kMapBytes);
        ByteArray words(srcSize, 0);
        velmor::GridToCodecOrder(grid, words);
        // Room for the largest stream, so that the bit writer never overruns.
        ByteArray output(bound);
        const auto count = static_cast<std::int32_t>(srcSize);
        velmor::TRLE codec;
        const std::int32_t packed = shortest ? velmor::CompressMapBest(words, output, count)
                                             : codec.CompressMap(words, output, count);
        if (static_cast<std::size_t>(packed) > room) return Status(VELMOR_ERROR_BUFFER_TOO_SMALL);
        std::copy_n(output.begin(), packed, Out(dst, room).begin());
        *packedSize = static_cast<std::size_t>(packed);
        return Status(VELMOR_OK);
    });
}

using velmor::block::Progress;

// Unpacks output.size() bytes (a size that CheckUnpackedSize took) of the
// block at window[0] as a decompress does, and sets progress; on an overrun
// also before it raises. Returns the block's packed bytes.
std::size_t UnpackAt(Kind kind, std::span<const std::uint8_t> window, std::span<std::uint8_t> output,
                     Progress& progress) {
    velmor::TRLE codec;
    velmor::block::UnpackBlock(codec, kind, window, output, &progress);
    return progress.read;
}

// Unpacks dstSize bytes of the block at src[0] as a decompress does from its
// read window, and reports how far it got.
int Unpack(Kind group, const void* src, std::size_t srcSize, void* dst, std::size_t dstSize,
           Progress& progress) {
    if (Missing(src, srcSize) || Missing(dst, dstSize)) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(dstSize, INT32_MAX));
        velmor::block::CheckUnpackedSize(group, size, std::to_string(dstSize));
        const std::size_t readable = std::min(srcSize, ReadableBytes(group, dstSize));
        if (Overlap(src, readable, dst, dstSize)) return Status(VELMOR_ERROR_OVERLAP);
        UnpackAt(group, In(src, readable), Out(dst, dstSize), progress);
        return Status(VELMOR_OK);
    });
}

int UnpackReporting(Kind group, const void* src, std::size_t srcSize, void* dst, std::size_t dstSize,
                    std::size_t* packedSize) {
    if (packedSize == nullptr) return VELMOR_ERROR_NULL_POINTER;
    Progress progress;
    const int status = Unpack(group, src, srcSize, dst, dstSize, progress);
    if (status == VELMOR_OK) *packedSize = progress.read;
    return status;
}

int UnpackReportingProgress(Kind group, const void* src, std::size_t srcSize, void* dst, std::size_t dstSize,
                            std::size_t* srcUsed, std::size_t* dstWritten) {
    Progress progress;
    const int status = Unpack(group, src, srcSize, dst, dstSize, progress);
    SetIf(srcUsed, progress.read);
    SetIf(dstWritten, progress.written);
    return status;
}

int Reorder(const void* from, void* to, void (*reorder)(const ByteArray&, ByteArray&)) {
    if (from == nullptr || to == nullptr) return VELMOR_ERROR_NULL_POINTER;
    if (Overlap(from, velmor::kMapBytes, to, velmor::kMapBytes)) return VELMOR_ERROR_OVERLAP;
    return Guarded([&] {
        const auto* bytes = static_cast<const std::uint8_t*>(from);
        const ByteArray source(bytes, bytes + velmor::kMapBytes);
        ByteArray target(velmor::kMapBytes);
        reorder(source, target);
        std::memcpy(to, target.data(), target.size());
        return Status(VELMOR_OK);
    });
}

} // namespace

extern "C" {

unsigned velmor_version_number(void) { return VELMOR_VERSION_NUMBER; }

const char* velmor_version_string(void) { return VELMOR_VERSION_STRING; }

const char* velmor_error_text(int status) { return velmor::capi::StatusText(status); }

const char* velmor_error_name(int status) { return velmor::capi::StatusName(status); }

size_t velmor_packed_bound(size_t size) { return VELMOR_PACKED_BOUND(size); }

int velmor_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity, size_t* packed_size) {
    return CompressData(src, src_size, dst, dst_capacity, packed_size, false);
}

int velmor_compress_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                         size_t* packed_size) {
    return CompressData(src, src_size, dst, dst_capacity, packed_size, true);
}

int velmor_decompress(const void* src, size_t src_size, void* dst, size_t dst_size, size_t* packed_size) {
    return UnpackReporting(Kind::Data, src, src_size, dst, dst_size, packed_size);
}

int velmor_decompress_ex(const void* src, size_t src_size, void* dst, size_t dst_size, size_t* src_used,
                         size_t* dst_written) {
    return UnpackReportingProgress(Kind::Data, src, src_size, dst, dst_size, src_used, dst_written);
}

int velmor_compress_map(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                        size_t* packed_size) {
    return CompressMap(src, src_size, dst, dst_capacity, packed_size, false);
}

int velmor_compress_map_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                             size_t* packed_size) {
    return CompressMap(src, src_size, dst, dst_capacity, packed_size, true);
}

int velmor_decompress_map(const void* src, size_t src_size, void* dst, size_t dst_size, size_t* packed_size) {
    return UnpackReporting(Kind::Map, src, src_size, dst, dst_size, packed_size);
}

int velmor_decompress_map_ex(const void* src, size_t src_size, void* dst, size_t dst_size, size_t* src_used,
                             size_t* dst_written) {
    return UnpackReportingProgress(Kind::Map, src, src_size, dst, dst_size, src_used, dst_written);
}

int velmor_grid_to_codec_order(const void* grid, void* words) {
    return Reorder(grid, words, velmor::GridToCodecOrder);
}

int velmor_codec_order_to_grid(const void* words, void* grid) {
    return Reorder(words, grid, velmor::CodecOrderToGrid);
}

int velmor_measure_block(const void* file, size_t file_size, size_t offset, size_t unpacked_size, int is_map,
                         size_t* packed_size, size_t* first, size_t* last) {
    if (Missing(file, file_size) || packed_size == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        if (offset > file_size) return Status(VELMOR_ERROR_RANGE);
        const auto window =
            static_cast<std::size_t>(velmor::block::ReadWindowLength(SignedSize(file_size - offset), 0));
        const Kind group = is_map != 0 ? Kind::Map : Kind::Data;
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(unpacked_size, INT32_MAX));
        velmor::block::CheckUnpackedSize(group, size, std::to_string(unpacked_size));
        ByteArray output(static_cast<std::size_t>(size));
        Progress progress;
        const std::size_t packed =
            UnpackAt(group, In(static_cast<const std::uint8_t*>(file) + offset, window), output, progress);
        *packed_size = packed;
        SetIf(first, offset);
        SetIf(last, packed == 0 ? offset : offset + packed - 1);
        return Status(VELMOR_OK);
    });
}

} // extern "C"
