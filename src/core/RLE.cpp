#include "velmor/RLE.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ByteScan.h"
#include "WideUnpack.h"

// GCC and clang on x86-64 build a second unpacking loop for processors with
// AVX2, and a second packing loop for those with AVX2 and BMI1, and choose
// them at run time. Not on Windows: MinGW's GCC cannot align
// the stack for 32-byte registers.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define VELMOR_WIDE_UNPACK 1
#include <immintrin.h>
#else
#define VELMOR_WIDE_UNPACK 0
#endif

// Each codec method runs in two stages. A fast loop works on raw pointers and
// local positions while it is far enough from the ends of its arrays that one
// check before each packet or code covers every load and store; the plain loop
// then finishes the last packets or codes exactly as it always has, with every
// cut, refusal and overrun at the ends. Both stages give the same bytes, so
// the output does not depend on where the fast loop stops.

namespace velmor {
namespace {

constexpr int kMaxRun = 128;
constexpr std::uint8_t kMaxLiteralHeader = 0x7F;

std::uint16_t WordAt(const ByteArray& bytes, std::int32_t index) {
    const auto i = static_cast<std::size_t>(index) * 2;
    return static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
}

void StoreWord(ByteArray& bytes, std::int32_t index, std::uint16_t word) {
    const auto i = static_cast<std::size_t>(index) * 2;
    bytes[i] = static_cast<std::uint8_t>(word >> 8);
    bytes[i + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

std::int32_t WholeBytes(std::int32_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

// A caller may pass one array as both source and destination. The plain loops
// then read back what they have just written, byte by byte; the fast loops,
// which read ahead and write ahead, would not, so they stand aside.
bool SameArray(const ByteArray& a, const ByteArray& b) { return &a == &b; }

bool Overlap(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a.data());
    const auto b0 = reinterpret_cast<std::uintptr_t>(b.data());
    return !a.empty() && !b.empty() && a0 < b0 + b.size() && b0 < a0 + a.size();
}

// ---- Data packing --------------------------------------------------------

// The fast packing loops find where a literal ends 64 bytes at a time,
// through the mask of bytes that equal the byte after them
// (scan::EqualNeighbours): its length is then a count of bits, found without
// a branch that depends on it while it is under 63.
//
// A packet looks at most 191 bytes ahead (a literal's third mask, at byte 126,
// reads 65 bytes), so the fast loops start a packet only while this many
// input bytes are left; no run or literal is then cut by the end of the input.
constexpr std::int32_t kPackMargin = 192;

// The wide loop copies a literal in moves of 64 bytes, up to 63 bytes past its
// end. Those bytes belong to the packets after it, which overwrite them: the
// loop starts a packet only while, after it (128 bytes at most), 4,096 input
// bytes are left, and every packet takes at most 128 input bytes and writes
// at least 2 packed bytes, so at least 64 more packed bytes follow.
constexpr std::size_t kWideCopy = 64;
constexpr std::int32_t kWidePackMargin = kMaxRun + 32 * kMaxRun;

// Length of the run of equal bytes at p, at most 128. Compares 8 bytes at a
// time with the first byte repeated in every byte: the first byte of the XOR
// that is not 0 ends the run.
std::int32_t RunAt(const std::uint8_t* p) {
    const std::uint64_t repeated = std::uint64_t{p[0]} * 0x0101010101010101ULL;
    for (std::int32_t at = 0; at < kMaxRun; at += 8) {
        const std::uint64_t diff = scan::Load64(p + at) ^ repeated;
        if (diff != 0) return at + scan::FirstNonZeroByte(diff);
    }
    return kMaxRun;
}

// Number of bytes of the literal packet that starts at p (1 to 128): it ends
// before the first run of 3 or more equal bytes that starts after p[0], or
// after 128 bytes. Byte i starts a run of 3 where bits i and i + 1 of the mask
// are both set; one mask shows the starts from its byte 0 to byte 62.
std::int32_t LiteralAt(const std::uint8_t* p) {
    std::uint64_t equal = scan::EqualNeighbours(p);
    std::uint64_t starts = equal & (equal >> 1) & ~std::uint64_t{1};
    for (std::int32_t at = 0;;) {
        if (starts != 0) return std::min(at + std::countr_zero(starts), kMaxRun);
        at += 63;
        if (at >= kMaxRun) return kMaxRun;
        equal = scan::EqualNeighbours(p + at);
        starts = equal & (equal >> 1);
    }
}

// Packs packets while at least `margin` input bytes are left; leaves pos and
// len after the last packet written. Wide: literals are copied in moves of
// kWideCopy bytes (see kWidePackMargin); otherwise exactly.
template <bool Wide>
void PackWhileRoom(const std::uint8_t* in, std::int32_t size, std::uint8_t* out, std::int32_t margin,
                   std::int32_t& posRef, std::int32_t& lenRef) {
    std::int32_t pos = posRef;
    std::int32_t len = lenRef;
    while (size - pos >= margin) {
        const std::uint8_t* p = in + pos;
        const std::int32_t run = RunAt(p);
        if (run >= 2) {
            out[len] = static_cast<std::uint8_t>(257 - run);
            out[len + 1] = p[0];
            len += 2;
            pos += run;
        } else {
            const std::int32_t taken = LiteralAt(p);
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
    posRef = pos;
    lenRef = len;
}

#if VELMOR_WIDE_UNPACK
// Bit i (0-63) set where p[i] == p[i + 1], as scan::EqualNeighbours, from two
// pairs of 32-byte loads.
__attribute__((target("avx2"))) inline std::uint64_t EqualNeighboursAvx2(const std::uint8_t* p) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    const auto m0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
    const auto m1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
    return std::uint64_t{m0} | (std::uint64_t{m1} << 32);
}

// How far ahead of the packet the input is fetched: without it, this loop,
// whose next load waits on the last packet's length, ran slower on inputs
// out of the second-level cache than the baseline loop.
constexpr std::uintptr_t kPackPrefetchDistance = 1024;

// Trailing zero bits of the 128-bit number hi:lo (128 when it is 0). BMI1's
// count gives 64 for a 0, so the count of hi is added exactly when lo's is 64.
__attribute__((target("bmi"))) inline std::uint64_t ZeroBitsBelow(std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t low = _tzcnt_u64(lo);
    return low + (_tzcnt_u64(hi) & (0 - (low >> 6)));
}

// The wide loop for processors with AVX2 and BMI1, for the mix of short runs
// and short literals that images are made of. One mask of equal neighbours at
// p (two 32-byte compares) gives both kinds of packet: a run is as long as
// the mask's trailing ones plus one, with no loop whose exit the data decides;
// a literal ends before the first byte from byte 1 on whose bit and the next
// are both set. Only a run of more than 64 bytes (counted on from p[64] by
// RunAt) or a literal not ended within 63 bytes (a second mask at p + 64 and
// the comparison p[128] == p[129]) look further. A literal of 128 takes its
// length from the constant, not from the masks, so that the next packet does
// not wait for them: random bytes go as fast as in the baseline loop. A packet
// reads up to p[199] and writes as PackWhileRoom<true> does, within
// kWidePackMargin.
__attribute__((target("avx2,bmi"))) void PackWhileRoomAvx2(const std::uint8_t* in, std::int32_t size,
                                                           std::uint8_t* out, std::int32_t margin,
                                                           std::int32_t& posRef, std::int32_t& lenRef) {
    std::int32_t pos = posRef;
    std::int32_t len = lenRef;
    while (size - pos >= margin) {
        const std::uint8_t* p = in + pos;
        scan::PrefetchAhead(p, kPackPrefetchDistance);
        const std::uint64_t lo = EqualNeighboursAvx2(p);
        if ((lo & 1) != 0) {
            std::int32_t run = 1 + static_cast<std::int32_t>(_tzcnt_u64(~lo));
            if (run > 64) run = std::min(64 + RunAt(p + 64), kMaxRun);
            out[len] = static_cast<std::uint8_t>(257 - run);
            out[len + 1] = p[0];
            len += 2;
            pos += run;
        } else {
            // Starts of runs of 3 from byte 1 to byte 62 (byte 63's needs p[65]).
            const std::uint64_t starts = lo & (lo >> 1) & 0x7FFFFFFFFFFFFFFEULL;
            std::int32_t literal = static_cast<std::int32_t>(_tzcnt_u64(starts));
            if (literal == 64) {
                const std::uint64_t hi = EqualNeighboursAvx2(p + 64);
                const std::uint64_t last = p[128] == p[129] ? 1 : 0;
                const std::uint64_t startsLo = lo & ((lo >> 1) | (hi << 63));
                const std::uint64_t startsHi = hi & ((hi >> 1) | (last << 63));
                literal = (startsLo | startsHi) == 0
                              ? kMaxRun
                              : static_cast<std::int32_t>(ZeroBitsBelow(startsLo, startsHi));
            }
            out[len] = static_cast<std::uint8_t>(literal - 1);
            std::memcpy(out + len + 1, p, kWideCopy);
            if (literal > static_cast<std::int32_t>(kWideCopy))
                std::memcpy(out + len + 1 + kWideCopy, p + kWideCopy, kWideCopy);
            len += 1 + literal;
            pos += literal;
        }
    }
    posRef = pos;
    lenRef = len;
}

bool ProcessorHasAvx2AndBmi() noexcept {
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0;
}
#endif

// ---- Data unpacking ------------------------------------------------------

// Far from the ends of both arrays, a packet is unpacked with moves of one
// fixed size, whatever its length: a literal always copies 128 bytes, a repeat
// always stores 144. The compiler writes them as a few vector loads and
// stores, and no branch depends on the length, which the data cannot predict.
// The bytes written past a packet's end (up to 142; 158 in the 32-byte loop,
// whose repeat stores 160) are overwritten by the packets after it, so the
// loop runs only while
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
// How far ahead of the packet being unpacked the packed bytes are fetched.
constexpr std::uintptr_t kPrefetchDistance = 1024;

// Unpacks packets while both margins hold; leaves pos and len at the first
// packet that it did not unpack. The loop walks pointers: where the next
// packet starts depends on the header just loaded, and a pointer plus the
// header is one addition away from the next load, with no index to widen.
void UnpackAwayFromEnds(const std::uint8_t* in, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                        std::int32_t& posRef, std::int32_t& lenRef) {
    if (limit - posRef < kUnpackOutputMargin || end - lenRef < kUnpackPackedMargin) return;
    const std::uint8_t* src = in + lenRef;
    std::uint8_t* dst = out + posRef;
    const std::uint8_t* const srcStop = in + (end - kUnpackPackedMargin);
    std::uint8_t* const dstStop = out + (limit - kUnpackOutputMargin);
    while (src <= srcStop && dst <= dstStop) {
        const std::uint8_t header = *src;
        scan::PrefetchAhead(src, kPrefetchDistance);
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
    posRef = static_cast<std::int32_t>(dst - out);
    lenRef = static_cast<std::int32_t>(src - in);
}

#if VELMOR_WIDE_UNPACK
// The same loop with 32-byte moves: 4 loads and stores for a literal, 5
// stores for a repeat (160 bytes, within the output margin; what lies past
// 144 bytes is overwritten as the rest is). Written with the processor's own
// moves because GCC copies a fixed block in 16-byte moves even where 32-byte
// ones are allowed.
__attribute__((target("avx2"))) void UnpackAwayFromEndsAvx2(const std::uint8_t* in, std::int64_t end,
                                                            std::uint8_t* out, std::int32_t limit,
                                                            std::int32_t& posRef, std::int32_t& lenRef) {
    if (limit - posRef < kUnpackOutputMargin || end - lenRef < kUnpackPackedMargin) return;
    const std::uint8_t* src = in + lenRef;
    std::uint8_t* dst = out + posRef;
    const std::uint8_t* const srcStop = in + (end - kUnpackPackedMargin);
    std::uint8_t* const dstStop = out + (limit - kUnpackOutputMargin);
    while (src <= srcStop && dst <= dstStop) {
        const std::uint8_t header = *src;
        scan::PrefetchAhead(src, kPrefetchDistance);
        if (header <= kMaxLiteralHeader) {
            for (std::size_t at = 0; at < kLiteralMove; at += 32) {
                const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 1 + at));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), bytes);
            }
            dst += header + 1;
            src += header + 2;
        } else {
            const __m256i repeated = _mm256_set1_epi8(static_cast<char>(src[1]));
            for (std::size_t at = 0; at < kWideRepeatMove; at += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), repeated);
            dst += 257 - header;
            src += 2;
        }
    }
    posRef = static_cast<std::int32_t>(dst - out);
    lenRef = static_cast<std::int32_t>(src - in);
}

bool ProcessorHasAvx2() noexcept { return __builtin_cpu_supports("avx2") != 0; }
#else
bool ProcessorHasAvx2() noexcept { return false; }
#endif

std::atomic<bool> wideUnpackAllowed{true};
std::atomic<bool> widePackAllowed{true};

// ---- Map codec -----------------------------------------------------------

// One code of the packed map, as its bits (right-aligned) and their number.
struct MapCode {
    std::uint32_t bits;
    std::uint32_t length;
};

// The code of a word, chosen without branches: map words are not predictable
// enough for a branch per word. The counter wins over the previous word.
MapCode CodeOf(std::uint16_t word, std::uint16_t counter, std::uint16_t previous) {
    const bool isCounter = word == counter;
    const bool isShort = isCounter || word == previous;
    const std::uint32_t bits = isCounter ? 3U : isShort ? 2U : std::uint32_t{word & 0x7FFFU};
    return {bits, isShort ? 2U : 16U};
}

// The fast map packer stores 8 bytes at a time, after every two codes, at
// the byte that holds its next bit; it runs while such a store stays inside
// the output (two codes take at most 32 bits of it).
constexpr std::size_t kMapStoreBytes = 8;
constexpr std::int32_t kCodesPerStore = 2;

// The fast map unpacker loads 8 bytes, of which at least 57 bits are unread,
// and takes 3 codes (at most 48 bits) out of them.
constexpr std::int32_t kCodesPerLoad = 3;

} // namespace

bool detail::WideUnpackAvailable() noexcept {
    static const bool available = ProcessorHasAvx2();
    return available;
}

bool detail::AllowWideUnpack(bool allow) noexcept { return wideUnpackAllowed.exchange(allow); }

bool detail::WidePackAvailable() noexcept {
#if VELMOR_WIDE_UNPACK
    static const bool available = ProcessorHasAvx2AndBmi();
    return available;
#else
    return false;
#endif
}

bool detail::AllowWidePack(bool allow) noexcept { return widePackAllowed.exchange(allow); }

TRLE::TRLE() : TRLE(StandardOutput()) {}

TRLE::TRLE(LineOutput& output) : Output(output) {}

TRLE::~TRLE() = default;

std::uint16_t TRLE::RunLength() const {
    std::int32_t count = 0;
    while (Pos + count < Size && count < kMaxRun &&
           Data[static_cast<std::size_t>(Pos + count)] == Data[static_cast<std::size_t>(Pos)]) {
        ++count;
    }
    return static_cast<std::uint16_t>(count);
}

std::int32_t TRLE::CompressData(const ByteArray& input, ByteArray& output, std::int32_t count) {
    return CompressData(std::span<const std::uint8_t>(input), std::span<std::uint8_t>(output), count);
}

std::int32_t TRLE::CompressData(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                std::int32_t count) {
    if (count > 0) {
        if (static_cast<std::size_t>(count) > input.size()) {
            throw std::length_error("CompressData: count exceeds the input");
        }
        const std::int64_t left = std::max<std::int64_t>(0, std::int64_t{count} - Pos);
        const std::int64_t worstEnd = std::int64_t{Len} + MaxPackedDataSize(left);
        // Len is a 32-bit count: near 2^31 input bytes the packed size could
        // pass its range.
        if (worstEnd > std::numeric_limits<std::int32_t>::max()) {
            throw std::length_error("CompressData: packed size would exceed the 32-bit count");
        }
        if (worstEnd > static_cast<std::int64_t>(output.size())) {
            throw std::length_error("CompressData: output shorter than the largest packed size");
        }
    }
    Data = input;
    Buf = output;
    Size = count;

    if (!Overlap(input, output) && Size - Pos >= kPackMargin) {
        // The checks above guarantee room for the largest packed size, so
        // only the input side needs watching here.
#if VELMOR_WIDE_UNPACK
        if (detail::WidePackAvailable() && widePackAllowed.load(std::memory_order_relaxed)) {
            PackWhileRoomAvx2(input.data(), Size, output.data(), kWidePackMargin, Pos, Len);
        } else {
            PackWhileRoom<true>(input.data(), Size, output.data(), kWidePackMargin, Pos, Len);
        }
#else
        PackWhileRoom<true>(input.data(), Size, output.data(), kWidePackMargin, Pos, Len);
#endif
        PackWhileRoom<false>(input.data(), Size, output.data(), kPackMargin, Pos, Len);
    }

    auto put = [&output](std::int32_t index, std::uint8_t byte) {
        output[static_cast<std::size_t>(index)] = byte;
    };
    while (Pos < Size) {
        const std::uint16_t run = RunLength();
        if (run >= 2) {
            put(Len, static_cast<std::uint8_t>(257 - run));
            put(Len + 1, input[static_cast<std::size_t>(Pos)]);
            Len += 2;
            Pos += run;
        } else {
            std::int32_t taken = 0;
            while (RunLength() <= 2 && taken < kMaxRun && Pos < Size) {
                ++taken;
                ++Pos;
            }
            put(Len, static_cast<std::uint8_t>(taken - 1));
            ++Len;
            std::copy_n(input.begin() + (Pos - taken), taken, output.begin() + Len);
            Len += taken;
        }
    }
    return Len;
}

TResultPair TRLE::DecompressData(const ByteArray& packed, ByteArray& output) {
    return DecompressData(std::span<const std::uint8_t>(packed), std::span<std::uint8_t>(output));
}

TResultPair TRLE::DecompressData(std::span<const std::uint8_t> packed, std::span<std::uint8_t> output) {
    Buf = packed;
    Data = output;
    const auto limit = static_cast<std::int32_t>(output.size() % 65536);
    const auto end = static_cast<std::int64_t>(packed.size());

    if (!Overlap(packed, output)) {
#if VELMOR_WIDE_UNPACK
        if (detail::WideUnpackAvailable() && wideUnpackAllowed.load(std::memory_order_relaxed)) {
            UnpackAwayFromEndsAvx2(packed.data(), end, output.data(), limit, Pos, Len);
        } else {
            UnpackAwayFromEnds(packed.data(), end, output.data(), limit, Pos, Len);
        }
#else
        UnpackAwayFromEnds(packed.data(), end, output.data(), limit, Pos, Len);
#endif
    }

    while (Pos < limit && Len < end) {
        const std::uint8_t header = packed[static_cast<std::size_t>(Len)];
        ++Len;
        const std::int32_t room = limit - Pos;
        if (header <= kMaxLiteralHeader) {
            const std::int32_t n = header + 1;
            const auto present = static_cast<std::int32_t>(std::min<std::int64_t>(n, end - Len));
            const std::int32_t stored = std::min(present, room);
            std::copy_n(packed.begin() + Len, stored, output.begin() + Pos);
            Len += present;
            Pos += stored;
            if (present < n) break; // the packed array ended inside the literal
        } else {
            if (Len >= end) break; // the value byte is missing
            const std::int32_t n = 257 - header;
            const std::int32_t stored = std::min(n, room);
            std::fill_n(output.begin() + Pos, stored, packed[static_cast<std::size_t>(Len)]);
            ++Len;
            Pos += stored;
        }
    }
    return MakeResultPair(static_cast<std::uint32_t>(Pos), static_cast<std::uint32_t>(Len));
}

std::int32_t TRLE::CompressMap(const ByteArray& words, ByteArray& output, std::int32_t byteCount) {
    const std::int32_t wordCount = byteCount / 2;
    if (wordCount > 0 && words.size() < static_cast<std::size_t>(wordCount) * 2) {
        throw std::length_error("CompressMap: words array shorter than the byte count");
    }
    TBitWriter writer(output, Output);
    Size = byteCount;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;

    if (!SameArray(words, output)) {
        // The codes gather in a 64-bit accumulator, its last `pending` bits
        // not yet in a whole byte. After every two codes the accumulator's
        // unwritten bits are stored, top bit first, as 8 bytes at the byte
        // that holds the next bit: the bits past them are 0, as the writer
        // left the array, so the store needs no read and no mask.
        const std::uint8_t* in = words.data();
        std::uint8_t* out = output.data();
        std::int32_t pos = Pos;
        std::size_t byte = 0;
        std::uint64_t accumulator = 0;
        std::uint32_t pending = 0;
        auto append = [&](std::int32_t index) {
            const std::uint16_t word = scan::LoadBig16(in + 2 * static_cast<std::size_t>(index));
            const MapCode code = CodeOf(word, counter, previous);
            counter = static_cast<std::uint16_t>(counter + (word == counter ? 1 : 0));
            // Whatever the code, the word just coded is the previous word.
            previous = word;
            accumulator = (accumulator << code.length) | code.bits;
            pending += code.length;
        };
        while (pos + kCodesPerStore <= Size / 2 && byte + kMapStoreBytes <= output.size()) {
            append(pos);
            append(pos + 1);
            pos += kCodesPerStore;
            // pending is 4 to 39, so the shift drops exactly the bits stored before.
            scan::StoreBig64(out + byte, accumulator << (64 - pending));
            byte += pending / 8;
            pending %= 8;
        }
        Pos = pos;
        writer.BitPos = static_cast<std::int32_t>(byte * 8 + pending);
    }

    while (Pos < Size / 2) {
        const std::uint16_t word = WordAt(words, Pos);
        if (word == counter) {
            writer.WriteBits(2, 3);
            previous = counter;
            ++counter;
        } else if (word == previous) {
            writer.WriteBits(2, 2);
        } else {
            writer.WriteBits(1, 0);
            writer.WriteBits(15, word);
            previous = word;
        }
        ++Pos;
    }
    return WholeBytes(writer.GetBitPos());
}

TResultPair TRLE::DecompressMap(const ByteArray& packed, ByteArray& output) {
    Reader = std::make_unique<TBitReader>(packed);
    const auto limit = static_cast<std::int32_t>(output.size() % 65536);
    const std::int32_t wordCount = limit / 2;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;

    if (!SameArray(packed, output)) {
        // Loads 8 bytes at the byte that holds the next bit and shifts the
        // bits already read out of the top: at least 57 unread bits remain,
        // enough for three codes of at most 16 bits. Only whole loads inside
        // the packed array are taken, so no code here can overrun.
        const std::uint8_t* in = packed.data();
        std::uint8_t* out = output.data();
        std::int32_t pos = Pos;
        std::size_t bitPos = 0;
        while (pos + kCodesPerLoad <= wordCount && bitPos / 8 + 8 <= packed.size()) {
            std::uint64_t bits = scan::LoadBig64(in + bitPos / 8) << (bitPos % 8);
            for (std::int32_t k = 0; k < kCodesPerLoad; ++k) {
                // 0 + 15 bits: a literal; 1 1: the counter; 1 0: the previous word.
                const bool isLiteral = (bits >> 63) == 0;
                const bool isCounter = !isLiteral && ((bits >> 62) & 1U) != 0;
                const auto literal = static_cast<std::uint16_t>((bits >> 48) & 0x7FFFU);
                const std::uint16_t word = isLiteral ? literal : isCounter ? counter : previous;
                counter = static_cast<std::uint16_t>(counter + (isCounter ? 1 : 0));
                previous = word;
                scan::StoreBig16(out + 2 * static_cast<std::size_t>(pos), word);
                const std::uint32_t length = isLiteral ? 16U : 2U;
                bits <<= length;
                bitPos += length;
                ++pos;
            }
        }
        Pos = pos;
        Reader->BitPos = static_cast<std::int32_t>(bitPos);
    }

    while (Pos < wordCount) {
        if (Reader->ReadBits(1) == 0) {
            const auto value = static_cast<std::uint16_t>(Reader->ReadBits(15));
            StoreWord(output, Pos, value);
            previous = value;
        } else if (Reader->ReadBits(1) == 0) {
            StoreWord(output, Pos, previous);
        } else {
            StoreWord(output, Pos, counter);
            previous = counter;
            ++counter;
        }
        ++Pos;
    }
    const auto packedBytes = static_cast<std::uint32_t>(WholeBytes(Reader->GetBitPos()));
    return MakeResultPair(static_cast<std::uint32_t>(limit), packedBytes);
}

} // namespace velmor
