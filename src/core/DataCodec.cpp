// The data codec of TRLE: byte packets (see RLE.h), packed and unpacked by
// the fast loops of the loop table far from the ends of the arrays and by the
// plain loops below at the ends.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "DataLoops.h"
#include "PacketScan.h"
#include "velmor/RLE.h"

namespace velmor {
namespace {

using packets::kMaxLiteralHeader;
using packets::kMaxRun;

// A caller may pass overlapping memory as source and destination. The plain
// loops then read back what they have just written, byte by byte; the fast
// loops, which read ahead and write ahead, would not, so they stand aside.
bool Overlap(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a.data());
    const auto b0 = reinterpret_cast<std::uintptr_t>(b.data());
    return !a.empty() && !b.empty() && a0 < b0 + b.size() && b0 < a0 + a.size();
}

} // namespace

TRLE::TRLE() : TRLE(OverrunOutput()) {}

TRLE::TRLE(LineOutput& output) : Output(output) {}

TRLE::~TRLE() = default;

std::uint16_t TRLE::RunLength() const {
    std::int32_t count = 0;
    while (UnpackedPos + count < Size && count < kMaxRun &&
           Data[static_cast<std::size_t>(UnpackedPos + count)] ==
               Data[static_cast<std::size_t>(UnpackedPos)]) {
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
        const std::int64_t left = std::max<std::int64_t>(0, std::int64_t{count} - UnpackedPos);
        const std::int64_t worstEnd = std::int64_t{PackedPos} + MaxPackedDataSize(left);
        // PackedPos is a 32-bit count: near 2^31 input bytes the packed size
        // could pass its range.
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

    if (!Overlap(input, output) && Size - UnpackedPos >= loops::kPackMargin) {
        // The checks above guarantee room for the largest packed size, so
        // only the input side needs watching here.
        loops::InUse().pack(input.data(), Size, output.data(), UnpackedPos, PackedPos);
    }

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

TResultPair TRLE::DecompressData(const ByteArray& packed, ByteArray& output) {
    return DecompressData(std::span<const std::uint8_t>(packed), std::span<std::uint8_t>(output));
}

TResultPair TRLE::DecompressData(std::span<const std::uint8_t> packed, std::span<std::uint8_t> output) {
    Buf = packed;
    Data = output;
    const auto limit = static_cast<std::int32_t>(output.size() % 65536);
    const auto end = static_cast<std::int64_t>(packed.size());

    if (!Overlap(packed, output)) {
        loops::InUse().unpack(packed.data(), end, output.data(), limit, UnpackedPos, PackedPos);
    }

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

} // namespace velmor
