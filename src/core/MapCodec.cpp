// The map codec of TRLE: the bit stream of 2-bit and 16-bit codes (see
// RLE.h), packed and unpacked whole codes at a time far from the ends of the
// arrays, and through the bit writer and reader at the ends.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "ByteScan.h"
#include "MapCode.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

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

// A caller may pass one array as both source and destination. The plain
// loops then read back what they have just written, bit by bit; the fast
// loops, which read ahead and write ahead, would not, so they stand aside.
bool SameArray(const ByteArray& a, const ByteArray& b) { return &a == &b; }

// The fast map packer stores 8 bytes at a time, after every two codes, at
// the byte that holds its next bit; it runs while such a store stays inside
// the output (two codes take at most 32 bits of it).
constexpr std::size_t kMapStoreBytes = 8;
constexpr std::int32_t kCodesPerStore = 2;

// The fast map unpacker loads 8 bytes, of which at least 57 bits are unread,
// and takes 3 codes (at most 48 bits) out of them.
constexpr std::int32_t kCodesPerLoad = 3;

} // namespace

std::int32_t TRLE::CompressMap(const ByteArray& words, ByteArray& output, std::int32_t byteCount) {
    const std::int32_t wordCount = byteCount / 2;
    if (wordCount > 0 && words.size() < static_cast<std::size_t>(wordCount) * 2) {
        throw std::length_error("CompressMap: words array shorter than the byte count");
    }
    TBitWriter writer(output, Output);
    Size = byteCount;
    mapcode::MapCoder coder;

    if (!SameArray(words, output)) {
        // The codes gather in a 64-bit accumulator, its last `pending` bits
        // not yet in a whole byte. After every two codes the accumulator's
        // unwritten bits are stored, top bit first, as 8 bytes at the byte
        // that holds the next bit: the bits past them are 0, as the writer
        // left the array, so the store needs no read and no mask.
        const std::uint8_t* in = words.data();
        std::uint8_t* out = output.data();
        std::int32_t pos = UnpackedPos;
        std::size_t byte = 0;
        std::uint64_t accumulator = 0;
        std::uint32_t pending = 0;
        auto append = [&](std::int32_t index) {
            const mapcode::MapCode code =
                coder.Next(scan::LoadBig16(in + 2 * static_cast<std::size_t>(index)));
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
        UnpackedPos = pos;
        writer.BitPos = static_cast<std::int32_t>(byte * 8 + pending);
    }

    while (UnpackedPos < Size / 2) {
        const mapcode::MapCode code = coder.Next(WordAt(words, UnpackedPos));
        writer.WriteBits(static_cast<std::uint8_t>(code.length), code.bits);
        ++UnpackedPos;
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
        std::int32_t pos = UnpackedPos;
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
        UnpackedPos = pos;
        Reader->BitPos = static_cast<std::int32_t>(bitPos);
    }

    while (UnpackedPos < wordCount) {
        if (Reader->ReadBits(1) == 0) {
            const auto value = static_cast<std::uint16_t>(Reader->ReadBits(15));
            StoreWord(output, UnpackedPos, value);
            previous = value;
        } else if (Reader->ReadBits(1) == 0) {
            StoreWord(output, UnpackedPos, previous);
        } else {
            StoreWord(output, UnpackedPos, counter);
            previous = counter;
            ++counter;
        }
        ++UnpackedPos;
    }
    const auto packedBytes = static_cast<std::uint32_t>(WholeBytes(Reader->GetBitPos()));
    return MakeResultPair(static_cast<std::uint32_t>(limit), packedBytes);
}

} // namespace velmor
