#include "DataLoops.h"

#include <atomic>
#include <cstring>

#include "ByteScan.h"
#include "PacketScan.h"
#include "x86/Avx2Loops.h"

namespace velmor::loops {
namespace {

using packets::kMaxLiteralHeader;

// Packs packets while at least `margin` input bytes are left. The packing
// loops find where a literal ends 64 bytes at a time, through the mask of
// bytes that equal the byte after them (scan::EqualNeighbours): its length is
// then a count of bits, found without a branch that depends on it while it is
// under 63. Wide: literals are copied in moves of kWideCopy bytes (see
// kWidePackMargin); otherwise exactly.
template <bool Wide>
void PackWhileRoom(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t margin,
                   std::int32_t& unpackedPos, std::int32_t& packedPos) {
    std::int32_t pos = unpackedPos;
    std::int32_t len = packedPos;
    while (size - pos >= margin) {
        const std::uint8_t* p = in + pos;
        const std::int32_t run = packets::RunAt(p);
        if (run >= 2) {
            out[len] = static_cast<std::uint8_t>(257 - run);
            out[len + 1] = p[0];
            len += 2;
            pos += run;
        } else {
            const std::int32_t taken = packets::LiteralAt(p);
            out[len] = static_cast<std::uint8_t>(taken - 1);
            std::uint8_t* to = out + len + 1;
            if constexpr (Wide) {
                for (std::int32_t at = 0; at < taken; at += static_cast<std::int32_t>(kWideCopy))
                    std::memcpy(to + at, p + at, kWideCopy);
            } else {
                std::memcpy(to, p, static_cast<std::size_t>(taken));
            }
            len += 1 + taken;
            pos += taken;
        }
    }
    unpackedPos = pos;
    packedPos = len;
}

void PackPortable(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
                  std::int32_t& packedPos) {
    PackWhileRoom<true>(in, size, out, kWidePackMargin, unpackedPos, packedPos);
    PackExactly(in, size, out, unpackedPos, packedPos);
}

// The loop walks pointers: where the next packet starts depends on the header
// just loaded, and a pointer plus the header is one addition away from the
// next load, with no index to widen. The compiler writes the fixed moves as a
// few vector loads and stores.
void UnpackPortable(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                    std::int32_t& unpackedPos, std::int32_t& packedPos) {
    if (limit - unpackedPos < kUnpackOutputMargin || end - packedPos < kUnpackPackedMargin) return;
    const std::uint8_t* src = packed + packedPos;
    std::uint8_t* dst = out + unpackedPos;
    const std::uint8_t* const srcStop = packed + (end - kUnpackPackedMargin);
    std::uint8_t* const dstStop = out + (limit - kUnpackOutputMargin);
    while (src <= srcStop && dst <= dstStop) {
        const std::uint8_t header = *src;
        scan::PrefetchAhead(src, kUnpackPrefetchDistance);
        if (header <= kMaxLiteralHeader) {
            std::memcpy(dst, src + 1, kLiteralMove);
            dst += header + 1;
            src += header + 2;
        } else {
            std::memset(dst, src[1], kRepeatMove);
            dst += 257 - header;
            src += 2;
        }
    }
    unpackedPos = static_cast<std::int32_t>(dst - out);
    packedPos = static_cast<std::int32_t>(src - packed);
}

DataLoops ChooseFastest() noexcept {
    DataLoops loops = Portable();
#if VELMOR_HAS_AVX2_LOOPS
    if (x86::ProcessorHasAvx2AndBmi()) loops.pack = x86::PackAvx2;
    if (x86::ProcessorHasAvx2()) loops.unpack = x86::UnpackAvx2;
#endif
    return loops;
}

struct Table {
    std::atomic<PackLoop> pack;
    std::atomic<UnpackLoop> unpack;
};

Table& TableInUse() noexcept {
    static Table table{Fastest().pack, Fastest().unpack};
    return table;
}

} // namespace

void PackExactly(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
                 std::int32_t& packedPos) {
    PackWhileRoom<false>(in, size, out, kPackMargin, unpackedPos, packedPos);
}

const DataLoops& Portable() noexcept {
    static constexpr DataLoops portable{PackPortable, UnpackPortable};
    return portable;
}

const DataLoops& Fastest() noexcept {
    static const DataLoops fastest = ChooseFastest();
    return fastest;
}

DataLoops InUse() noexcept {
    const Table& table = TableInUse();
    return {table.pack.load(std::memory_order_relaxed), table.unpack.load(std::memory_order_relaxed)};
}

DataLoops Use(const DataLoops& loops) noexcept {
    Table& table = TableInUse();
    return {table.pack.exchange(loops.pack), table.unpack.exchange(loops.unpack)};
}

} // namespace velmor::loops
