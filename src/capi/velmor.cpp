// The functions of velmor.h: each checks its buffers and sizes, calls the
// codec core or the commands' codec step (frame/BlockCodec.h), and turns
// every exception into its status, so that none leaves the library.
#include "velmor/velmor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "capi/Status.h"
#include "frame/BlockCodec.h"
#include "frame/CommandFrame.h"
#include "velmor/MapGrid.h"
#include "velmor/RLE.h"
#include "velmor/RLEBest.h"

namespace {

using velmor::ByteArray;
using velmor::frame::Group;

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

// A size as the frame's 64-bit counts take it.
std::int64_t SignedSize(std::size_t size) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
}

// A buffer may be NULL only when it is empty.
bool Missing(const void* data, std::size_t size) { return data == nullptr && size != 0; }

int CompressData(const void* src, std::size_t srcSize, void* dst, std::size_t dstCapacity,
                 std::size_t* packedSize, bool shortest) {
    if (Missing(src, srcSize) || packedSize == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        velmor::frame::CheckCompressInput(Group::Data, SignedSize(srcSize));
        const auto count = static_cast<std::int32_t>(srcSize);
        if (dstCapacity < static_cast<std::size_t>(velmor::MaxPackedDataSize(count))) {
            return static_cast<int>(VELMOR_ERROR_BUFFER_TOO_SMALL);
        }
        if (Missing(dst, dstCapacity)) return static_cast<int>(VELMOR_ERROR_NULL_POINTER);
        const auto input = In(src, srcSize);
        const auto output = Out(dst, dstCapacity);
        const std::int32_t packed = shortest ? velmor::CompressDataBest(input, output, count)
                                             : velmor::TRLE().CompressData(input, output, count);
        *packedSize = static_cast<std::size_t>(packed);
        return static_cast<int>(VELMOR_OK);
    });
}

int CompressMap(const void* src, std::size_t srcSize, void* dst, std::size_t dstCapacity,
                std::size_t* packedSize, bool shortest) {
    if (Missing(src, srcSize) || packedSize == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        velmor::frame::CheckCompressInput(Group::Map, SignedSize(srcSize));
        if (dstCapacity < srcSize) return static_cast<int>(VELMOR_ERROR_BUFFER_TOO_SMALL);
        if (dst == nullptr) return static_cast<int>(VELMOR_ERROR_NULL_POINTER);
        const auto* bytes = static_cast<const std::uint8_t*>(src);
        const ByteArray grid(bytes, bytes + srcSize);
        ByteArray output(srcSize);
        velmor::TRLE codec;
        const std::int32_t packed = velmor::frame::PackMap(codec, grid, output, shortest);
        std::memcpy(dst, output.data(), static_cast<std::size_t>(packed));
        *packedSize = static_cast<std::size_t>(packed);
        return static_cast<int>(VELMOR_OK);
    });
}

// Unpacks output.size() bytes (a size that CheckUnpackedSize took) of the
// block at window[0] as a decompress does, and returns its packed bytes.
std::size_t UnpackAt(Group group, std::span<const std::uint8_t> window, std::span<std::uint8_t> output) {
    if (group == Group::Data) {
        velmor::TRLE codec;
        velmor::frame::UnpackDataBlock(codec, window, output);
        // The result pair keeps 16 bits of the packed count; a block of 65,535
        // bytes may take up to 66,047, which the codec's own count holds.
        return static_cast<std::size_t>(codec.GetLen());
    }
    // The map codec reads at most 16 bits a word, as many bytes as it
    // unpacks: no byte after those can change the result, so only they are
    // copied into the Byte array that it reads.
    const ByteArray packed(window.begin(), window.begin() + std::min(window.size(), output.size()));
    velmor::TRLE codec;
    return velmor::PackedPart(velmor::frame::UnpackBlock(codec, Group::Map, packed, output));
}

// Unpacks dstSize bytes of the block at src[0] as a decompress does from its
// read window.
int Unpack(Group group, const void* src, std::size_t srcSize, void* dst, std::size_t dstSize,
           std::size_t* packedSize) {
    if (Missing(src, srcSize) || Missing(dst, dstSize) || packedSize == nullptr) {
        return VELMOR_ERROR_NULL_POINTER;
    }
    return Guarded([&] {
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(dstSize, INT32_MAX));
        velmor::frame::CheckUnpackedSize(group, size, std::to_string(dstSize));
        *packedSize = UnpackAt(group, In(src, srcSize), Out(dst, dstSize));
        return static_cast<int>(VELMOR_OK);
    });
}

int Reorder(const void* from, void* to, void (*reorder)(const ByteArray&, ByteArray&)) {
    if (from == nullptr || to == nullptr) return VELMOR_ERROR_NULL_POINTER;
    return Guarded([&] {
        const auto* bytes = static_cast<const std::uint8_t*>(from);
        const ByteArray source(bytes, bytes + velmor::kMapBytes);
        ByteArray target(velmor::kMapBytes);
        reorder(source, target);
        std::memcpy(to, target.data(), target.size());
        return static_cast<int>(VELMOR_OK);
    });
}

} // namespace

extern "C" {

unsigned velmor_version_number(void) { return VELMOR_VERSION_NUMBER; }

const char* velmor_version_string(void) { return VELMOR_VERSION_STRING; }

const char* velmor_error_text(int status) { return velmor::capi::StatusText(status); }

size_t velmor_packed_bound(size_t size) { return VELMOR_PACKED_BOUND(size); }

int velmor_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity, size_t* packed_size) {
    return CompressData(src, src_size, dst, dst_capacity, packed_size, false);
}

int velmor_compress_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                         size_t* packed_size) {
    return CompressData(src, src_size, dst, dst_capacity, packed_size, true);
}

int velmor_decompress(const void* src, size_t src_size, void* dst, size_t dst_size, size_t* packed_size) {
    return Unpack(Group::Data, src, src_size, dst, dst_size, packed_size);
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
    return Unpack(Group::Map, src, src_size, dst, dst_size, packed_size);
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
        if (offset > file_size) return static_cast<int>(VELMOR_ERROR_RANGE);
        const auto window = static_cast<std::size_t>(
            velmor::frame::ReadWindowLength(SignedSize(file_size), SignedSize(offset)));
        const Group group = is_map != 0 ? Group::Map : Group::Data;
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(unpacked_size, INT32_MAX));
        velmor::frame::CheckUnpackedSize(group, size, std::to_string(unpacked_size));
        ByteArray output(static_cast<std::size_t>(size));
        const std::size_t packed =
            UnpackAt(group, In(static_cast<const std::uint8_t*>(file) + offset, window), output);
        *packed_size = packed;
        if (first != nullptr) *first = offset;
        if (last != nullptr) *last = offset + packed - 1;
        return static_cast<int>(VELMOR_OK);
    });
}

} // extern "C"
