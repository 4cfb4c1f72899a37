// The fast codec against the plain one it replaced, on any input: one of the
// four methods runs on both over copies of the same arrays, and everything a
// caller can see must agree: the output array byte for byte (including what
// lies past the packed or unpacked part), the return value or Result pair,
// the unpacked and packed positions and Size, the bit reader's final state, the bit writer's overrun
// lines and any exception.
//
// Input: an operation byte, a flags byte, three length bytes, then the bytes
// the operation works on. Unpacking data takes its loop from the flags;
// packing data takes an odd length for the portable loop.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "CodecOutcome.h"
#include "DataLoops.h"
#include "FuzzCheck.h"
#include "ReferenceRLE.h"
#include "velmor/Errors.h"
#include "velmor/RLE.h"

namespace {

using velmor::ByteArray;
using velmor::reference::CodecOutcome;
using velmor::reference::ObserveCodec;
namespace Loops = velmor::loops;

template <class Call> void CompareOnBoth(const ByteArray& output, int lineResult, Call call) {
    const CodecOutcome plain = ObserveCodec<velmor::reference::ReferenceRLE>(output, lineResult, call);
    const CodecOutcome fast = ObserveCodec<velmor::TRLE>(output, lineResult, call);
    FUZZ_CHECK(fast.error == plain.error);
    FUZZ_CHECK(fast.result == plain.result);
    FUZZ_CHECK(fast.pos == plain.pos);
    FUZZ_CHECK(fast.len == plain.len);
    FUZZ_CHECK(fast.size == plain.size);
    FUZZ_CHECK(fast.readerBitPos == plain.readerBitPos);
    FUZZ_CHECK(fast.readerOverrun == plain.readerOverrun);
    FUZZ_CHECK(fast.lines == plain.lines);
    FUZZ_CHECK(fast.output == plain.output);
}

constexpr std::uint8_t kUntouched = 0xEE;

Loops::UnpackLoop UnpackLoopOf(unsigned choice) {
    static const std::vector<Loops::UnpackLoop> running = [] {
        std::vector<Loops::UnpackLoop> loops;
        for (const Loops::UnpackVariant& v : Loops::UnpackVariants()) {
            if (v.runsHere()) loops.push_back(v.loop);
        }
        return loops;
    }();
    const unsigned pick = choice % (running.size() + 1);
    return pick == running.size() ? Loops::Fastest().unpack : running[pick];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmor::fuzz::FuzzInput in(data, size);
    const std::uint8_t operation = in.Byte() % 4;
    const std::uint8_t flags = in.Byte();
    // An output length below 70,001 where the top 5 of its 24 bits are 0 (one
    // input in 32), else below 4,096: long outputs cost the plain codec as
    // much as thousands of short ones.
    const auto lengthBits = static_cast<std::size_t>(in.Little(3));
    const std::size_t length = (lengthBits >> 19) == 0 ? lengthBits % 70'001 : lengthBits % 4096;
    const ByteArray bytes(in.Rest(), in.Rest() + in.Left());
    const int lineResult = (flags & 1) != 0 ? velmor::kFileNotOpenForOutput : 0;

    switch (operation) {
    case 0: {
        // Packing: a count up to the input's length, into an output of the
        // largest packed size, a few bytes more, or (flag 2) one byte short.
        const auto count =
            static_cast<std::int32_t>(bytes.size() - std::min<std::size_t>(bytes.size(), flags >> 4));
        std::int64_t room = velmor::MaxPackedDataSize(count) + ((flags >> 2) & 3);
        if ((flags & 2) != 0 && room > 0) --room;
        // An odd length: the portable packing loop even where the processor
        // has the AVX2 one.
        const auto before = Loops::Use(length % 2 == 0 ? Loops::Fastest() : Loops::Portable());
        CompareOnBoth(ByteArray(static_cast<std::size_t>(room), kUntouched), lineResult,
                      [&](auto& codec, ByteArray& out) -> std::int64_t {
                          return codec.CompressData(bytes, out, count);
                      });
        Loops::Use(before);
        break;
    }
    case 1: {
        // Flags 1 to 7 choose among the unpacking loops that the processor
        // runs (the copies of long literals), or the one chosen at the start.
        const auto before = Loops::Use({Loops::Fastest().pack, UnpackLoopOf(flags >> 1)});
        CompareOnBoth(
            ByteArray(length, kUntouched), lineResult,
            [&](auto& codec, ByteArray& out) -> std::int64_t { return codec.DecompressData(bytes, out); });
        Loops::Use(before);
        break;
    }
    case 2: {
        // Packing words: the byte count of the words, into an output of that
        // many bytes or of any length below it (the bit writer's overruns).
        const auto byteCount = static_cast<std::int32_t>(bytes.size());
        const std::size_t room =
            (flags & 2) != 0 ? std::min<std::size_t>(length, bytes.size()) : bytes.size();
        CompareOnBoth(ByteArray(room, kUntouched), lineResult,
                      [&](auto& codec, ByteArray& out) -> std::int64_t {
                          return codec.CompressMap(bytes, out, byteCount);
                      });
        break;
    }
    default:
        CompareOnBoth(
            ByteArray(length, kUntouched), lineResult,
            [&](auto& codec, ByteArray& out) -> std::int64_t { return codec.DecompressMap(bytes, out); });
        break;
    }
    return 0;
}
