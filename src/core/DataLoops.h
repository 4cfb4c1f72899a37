// The data codec's fast loops, and the one table that says which of them run.
//
// Each data codec method runs in two stages. A fast loop works on raw
// pointers and local positions while it is far enough from the ends of its
// arrays that one check before each packet covers every load and store; the
// plain loop of the codec then finishes the last packets exactly as it always
// has, with every cut, refusal and overrun at the ends. Every fast loop gives
// the same bytes, so the output does not depend on which one runs or where it
// stops.
//
// The table holds the portable loops, or the processor's own where this
// build has them and the processor can run them (src/core/x86/), chosen once
// at the first codec call. The unpacking loops differ in how they copy long
// literals (fixed moves of 16, 32 or 64 bytes, the C library's memcpy, or
// `rep movsb`), and which of them wins differs from one processor to the next
// (a processor that announces fast `rep movsb` may still run it slower than
// moves): the table takes the one that unpacks the packets of random bytes
// fastest in a short trial at the start. Internal to the core and its tests:
// the differential test and the fast_vs_reference fuzz target set each loop
// in turn to compare it with the plain codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::loops {

// ---- Packing -------------------------------------------------------------

// A packet looks at most 191 bytes ahead (a literal's third mask, at byte 126,
// reads 65 bytes), so the fast loops start a packet only while this many
// input bytes are left; no run or literal is then cut by the end of the input.
constexpr std::int32_t kPackMargin = 192;

// The wide packing loops copy a literal in moves of 64 bytes, up to 63 bytes
// past its end. Those bytes belong to the packets after it, which overwrite
// them: the loops start a packet only while, after it (128 bytes at most),
// 4,096 input bytes are left, and every packet takes at most 128 input bytes
// and writes at least 2 packed bytes, so at least 64 more packed bytes follow.
constexpr std::size_t kWideCopy = 64;
constexpr std::int32_t kWidePackMargin = 128 + 32 * 128;

// Packs input[unpackedPos, size) into out from packedPos on while at least
// kPackMargin input bytes are left; leaves both positions after the last
// packet written. The caller has checked that out holds the largest packed
// size of the input.
using PackLoop = void (*)(const std::uint8_t* in, std::int32_t size, std::uint8_t* out,
                          std::int32_t& unpackedPos, std::int32_t& packedPos);

// The portable packing loop's last stage, which packs exactly (no byte past
// a packet is written) while kPackMargin holds; the wide loops finish with it.
void PackExactly(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t& unpackedPos,
                 std::int32_t& packedPos);

// ---- Unpacking -----------------------------------------------------------

// Far from the ends of both arrays, a packet is unpacked with moves of a few
// fixed sizes, whatever its exact length: a literal copies 32 bytes if it is
// no longer (64 in the 64-byte loop), else 128 (or its own length, in the
// loops that copy long literals with memcpy or rep movsb), a repeat stores
// 144 (160 in the 32- and 64-byte loops). Only that one branch depends on the length, which the data
// cannot predict. The bytes written past a packet's
// end (up to 158) are overwritten by the packets after it, so the loops run
// only while
// - the output has room for 160 bytes at the packet, and
// - after the packet (at most 129 packed bytes from its header on) enough
//   packed bytes are left that the packets after it are sure to write 160
//   more bytes or fill the output: every packet yields at least half a byte
//   for each packed byte it takes, so 2 x 160 + 2 are enough (32 to spare).
constexpr std::int32_t kUnpackOutputMargin = 160;
constexpr std::int64_t kUnpackPackedMargin = 129 + 2 * 144 + 2 + 64;
constexpr std::size_t kLiteralMove = 128;
constexpr std::size_t kRepeatMove = 144;
constexpr std::size_t kWideRepeatMove = 160;
static_assert(kWideRepeatMove <= static_cast<std::size_t>(kUnpackOutputMargin));

// Unpacks packets of packed[packedPos, end) into out from unpackedPos on
// while both margins hold (limit: the output's length); leaves both positions
// at the first packet that it did not unpack.
using UnpackLoop = void (*)(const std::uint8_t* packed, std::int64_t end, std::uint8_t* out,
                            std::int32_t limit, std::int32_t& unpackedPos, std::int32_t& packedPos);

// An unpacking loop, named by the way it copies long literals, and whether
// the processor runs it.
struct UnpackVariant {
    const char* name;
    UnpackLoop loop;
    bool (*runsHere)() noexcept;
};

// Every unpacking loop this build has, the portable one first.
std::span<const UnpackVariant> UnpackVariants() noexcept;

// The name of an unpacking loop of UnpackVariants() ("?" for another).
const char* NameOf(UnpackLoop loop) noexcept;

// ---- The table -----------------------------------------------------------

struct DataLoops {
    PackLoop pack;
    UnpackLoop unpack;
};

// The loops that every build has.
const DataLoops& Portable() noexcept;

// The fastest loops this build has that the processor can run: the packing
// loop by the processor's features, the unpacking loop by the trial.
const DataLoops& Fastest() noexcept;

// The loops the codec runs: Fastest() unless a test has set others.
DataLoops InUse() noexcept;

// Sets the loops the codec runs; returns those it ran before. For tests only:
// a call while another thread packs or unpacks lets that call finish on either.
DataLoops Use(const DataLoops& loops) noexcept;

} // namespace velmor::loops
