#include "velmor/RLE.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ByteScan.h"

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

// The fast packing loop starts a packet only while this many input bytes are
// left: a packet looks at most 138 bytes ahead (a run of up to 128, or a
// literal of up to 128 whose last look at a run of 3 loads 8 bytes at byte
// 122 + 2), and no run or literal is then cut by the end of the input.
constexpr std::int32_t kPackMargin = 160;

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
// after 128 bytes. Byte i starts a run of 3 when p[i] == p[i+1] == p[i+2], that
// is where both p[i] ^ p[i+1] and p[i+1] ^ p[i+2] are 0; three overlapping
// 8-byte loads test 8 starting places at once.
std::int32_t LiteralAt(const std::uint8_t* p) {
    for (std::int32_t at = 1; at < kMaxRun; at += 8) {
        const std::uint64_t next = scan::Load64(p + at + 1);
        const std::uint64_t differs = (scan::Load64(p + at) ^ next) | (next ^ scan::Load64(p + at + 2));
        const int first = scan::FirstZeroByte(differs);
        if (first < 8) return std::min(at + first, kMaxRun);
    }
    return kMaxRun;
}

// ---- Data unpacking ------------------------------------------------------

// Far from the ends of both arrays, a packet is unpacked with moves of one
// fixed size, whatever its length: a literal always copies 128 bytes, a repeat
// always stores 144. The compiler writes them as a few vector loads and
// stores, and no branch depends on the length, which the data cannot predict.
// The bytes written past a packet's end (up to 142) are overwritten by the
// packets after it, so the loop runs only while
// - the output has room for 144 bytes at the packet, and
// - after the packet (at most 129 packed bytes from its header on) enough
//   packed bytes are left that the packets after it are sure to write 144
//   more bytes or fill the output: every packet yields at least half a byte
//   for each packed byte it takes, so 2 x 144 + 2 are enough (64 to spare).
constexpr std::int32_t kUnpackOutputMargin = 160;
constexpr std::int64_t kUnpackPackedMargin = 129 + 2 * 144 + 2 + 64;
constexpr std::size_t kLiteralMove = 128;
constexpr std::size_t kRepeatMove = 144;
// How far ahead of the packet being unpacked the packed bytes are fetched.
constexpr std::uintptr_t kPrefetchDistance = 1024;

// Unpacks packets while both margins hold; leaves pos and len at the first
// packet that it did not unpack.
void UnpackAwayFromEnds(const std::uint8_t* in, std::int64_t end, std::uint8_t* out, std::int32_t limit,
                        std::int32_t& posRef, std::int32_t& lenRef) {
    std::int32_t pos = posRef;
    std::int32_t len = lenRef;
    while (limit - pos >= kUnpackOutputMargin && end - len >= kUnpackPackedMargin) {
        const std::uint8_t header = in[len];
        scan::PrefetchAhead(in + len, kPrefetchDistance);
        std::int32_t n = 0;
        if (header <= kMaxLiteralHeader) {
            n = header + 1;
            std::memcpy(out + pos, in + len + 1, kLiteralMove);
            len += 1 + n;
        } else {
            n = 257 - header;
            std::memset(out + pos, in[len + 1], kRepeatMove);
            len += 2;
        }
        pos += n;
    }
    posRef = pos;
    lenRef = len;
}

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
        const std::uint8_t* in = input.data();
        std::uint8_t* out = output.data();
        std::int32_t pos = Pos;
        std::int32_t len = Len;
        while (Size - pos >= kPackMargin) {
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
                std::memcpy(out + len + 1, p, static_cast<std::size_t>(taken));
                len += 1 + taken;
                pos += taken;
            }
        }
        Pos = pos;
        Len = len;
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
        UnpackAwayFromEnds(packed.data(), end, output.data(), limit, Pos, Len);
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
