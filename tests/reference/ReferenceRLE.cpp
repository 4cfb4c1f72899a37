#include "ReferenceRLE.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velmor::reference {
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

} // namespace

ReferenceRLE::ReferenceRLE() : ReferenceRLE(OverrunOutput()) {}

ReferenceRLE::ReferenceRLE(LineOutput& output) : Output(output) {}

ReferenceRLE::~ReferenceRLE() = default;

std::uint16_t ReferenceRLE::RunLength() const {
    std::int32_t count = 0;
    while (UnpackedPos + count < Size && count < kMaxRun &&
           (*Data)[static_cast<std::size_t>(UnpackedPos + count)] ==
               (*Data)[static_cast<std::size_t>(UnpackedPos)]) {
        ++count;
    }
    return static_cast<std::uint16_t>(count);
}

std::int32_t ReferenceRLE::CompressData(const ByteArray& input, ByteArray& output, std::int32_t count) {
    if (count > 0) {
        if (static_cast<std::size_t>(count) > input.size()) {
            throw std::length_error("CompressData: count exceeds the input");
        }
        const std::int64_t left = std::max<std::int64_t>(0, std::int64_t{count} - UnpackedPos);
        const std::int64_t worstEnd = std::int64_t{PackedPos} + MaxPackedDataSize(left);
        // PackedPos is a 32-bit count: near 2^31 input bytes the packed size could
        // pass its range.
        if (worstEnd > std::numeric_limits<std::int32_t>::max()) {
            throw std::length_error("CompressData: packed size would exceed the 32-bit count");
        }
        if (worstEnd > static_cast<std::int64_t>(output.size())) {
            throw std::length_error("CompressData: output shorter than the largest packed size");
        }
    }
    Data = &input;
    Buf = &output;
    Size = count;
    auto put = [&output](std::int32_t index, std::uint8_t byte) {
        output[static_cast<std::size_t>(index)] = byte;
    };
    while (UnpackedPos < Size) {
        const std::uint16_t run = RunLength();
        if (run >= 2) {
            put(PackedPos, static_cast<std::uint8_t>(257 - run));
            put(PackedPos + 1, input[static_cast<std::size_t>(UnpackedPos)]);
            PackedPos += 2;
            UnpackedPos += run;
        } else {
            std::int32_t taken = 0;
            while (RunLength() <= 2 && taken < kMaxRun && UnpackedPos < Size) {
                ++taken;
                ++UnpackedPos;
            }
            put(PackedPos, static_cast<std::uint8_t>(taken - 1));
            ++PackedPos;
            std::copy_n(input.begin() + (UnpackedPos - taken), taken, output.begin() + PackedPos);
            PackedPos += taken;
        }
    }
    return PackedPos;
}

TResultPair ReferenceRLE::DecompressData(const ByteArray& packed, ByteArray& output) {
    Buf = &packed;
    Data = &output;
    const auto limit = static_cast<std::int32_t>(output.size() % 65536);
    const auto end = static_cast<std::int64_t>(packed.size());
    while (UnpackedPos < limit && PackedPos < end) {
        const std::uint8_t header = packed[static_cast<std::size_t>(PackedPos)];
        ++PackedPos;
        const std::int32_t room = limit - UnpackedPos;
        if (header <= kMaxLiteralHeader) {
            const std::int32_t n = header + 1;
            const auto present = static_cast<std::int32_t>(std::min<std::int64_t>(n, end - PackedPos));
            const std::int32_t stored = std::min(present, room);
            std::copy_n(packed.begin() + PackedPos, stored, output.begin() + UnpackedPos);
            PackedPos += present;
            UnpackedPos += stored;
            if (present < n) break; // the packed array ended inside the literal
        } else {
            if (PackedPos >= end) break; // the value byte is missing
            const std::int32_t n = 257 - header;
            const std::int32_t stored = std::min(n, room);
            std::fill_n(output.begin() + UnpackedPos, stored, packed[static_cast<std::size_t>(PackedPos)]);
            ++PackedPos;
            UnpackedPos += stored;
        }
    }
    return MakeResultPair(static_cast<std::uint32_t>(UnpackedPos), static_cast<std::uint32_t>(PackedPos));
}

std::int32_t ReferenceRLE::CompressMap(const ByteArray& words, ByteArray& output, std::int32_t byteCount) {
    const std::int32_t wordCount = byteCount / 2;
    if (wordCount > 0 && words.size() < static_cast<std::size_t>(wordCount) * 2) {
        throw std::length_error("CompressMap: words array shorter than the byte count");
    }
    TBitWriter writer(output, Output);
    Size = byteCount;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
    while (UnpackedPos < Size / 2) {
        const std::uint16_t word = WordAt(words, UnpackedPos);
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
        ++UnpackedPos;
    }
    return WholeBytes(writer.GetBitPos());
}

TResultPair ReferenceRLE::DecompressMap(const ByteArray& packed, ByteArray& output) {
    Reader = std::make_unique<TBitReader>(packed);
    const auto limit = static_cast<std::int32_t>(output.size() % 65536);
    const std::int32_t wordCount = limit / 2;
    std::uint16_t counter = 0;
    std::uint16_t previous = 0;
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

} // namespace velmor::reference
