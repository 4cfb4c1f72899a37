// The unpacking loop that every entry of the loop table runs, over the moves
// of its own: Moves::Literal(dst, src, n) copies a literal of n bytes (1 to
// 128) and may write up to kLiteralMove bytes; Moves::Repeat(dst, value)
// stores a repeat and may write up to kUnpackOutputMargin bytes. A loop that
// instantiates it with moves built for a processor (src/core/x86/) carries
// that processor's target and GCC's `flatten`, so that the moves are inlined
// into it. Internal to the core.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ByteScan.h"
#include "DataLoops.h"
#include "PacketScan.h"

namespace velmor::loops {

// How far ahead of the packet being unpacked the packed bytes are fetched:
// four pages, so that the fetches cross the page ends at which the
// processor's own fetching stops. A literal fetches two lines (its 129 bytes
// span two or three), a repeat one.
constexpr std::uintptr_t kUnpackPrefetchDistance = 4096;

namespace unpacking {

template <class Moves, bool Prefetch>
inline void UnpackPackets(const std::uint8_t*& src, std::uint8_t*& dst, const std::uint8_t* srcStop,
                          const std::uint8_t* dstStop) {
    while (src <= srcStop && dst <= dstStop) {
        const std::uint8_t header = *src;
        if constexpr (Prefetch) scan::PrefetchAhead(src, kUnpackPrefetchDistance);
        if (header <= packets::kMaxLiteralHeader) {
            if constexpr (Prefetch) scan::PrefetchAhead(src, kUnpackPrefetchDistance + 64);
            Moves::Literal(dst, src + 1, header + 1);
            dst += header + 1;
            src += header + 2;
        } else {
            Moves::Repeat(dst, src[1]);
            dst += 257 - header;
            src += 2;
        }
    }
}

} // namespace unpacking

// A loops::UnpackLoop over Moves. The packed bytes are fetched ahead while the
// fetch stays inside them, and unpacked without fetching for the rest: a
// fetch past their end would bring in memory that nobody asked for.
template <class Moves>
inline void UnpackWith(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                       std::int32_t& unpackedPos, std::int32_t& packedPos) {
    if (limit - unpackedPos < kUnpackOutputMargin || end - packedPos < kUnpackPackedMargin) return;
    const std::uint8_t* src = packed + packedPos;
    std::uint8_t* dst = out + unpackedPos;
    const std::uint8_t* const dstStop = out + (limit - kUnpackOutputMargin);
    // The last packet whose fetches (two lines from kUnpackPrefetchDistance on)
    // stay inside the packed bytes.
    const std::int64_t lastFetched =
        end -
        std::max<std::int64_t>(kUnpackPackedMargin, static_cast<std::int64_t>(kUnpackPrefetchDistance) + 128);
    if (lastFetched >= packedPos)
        unpacking::UnpackPackets<Moves, true>(src, dst, packed + lastFetched, dstStop);
    unpacking::UnpackPackets<Moves, false>(src, dst, packed + (end - kUnpackPackedMargin), dstStop);
    unpackedPos = static_cast<std::int32_t>(dst - out);
    packedPos = static_cast<std::int32_t>(src - packed);
}

} // namespace velmor::loops
