// DecompressMap on any packed bits into an output whose length comes from the
// input (lengths of 65,536 and more count modulo 65,536), against the code
// model: the words, the result pair, the overrun when the bits end inside a
// code (words before it kept), and no other byte of the output touched (an
// odd last byte included).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/Errors.h"
#include "velmor/RLE.h"

using namespace velmor::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::size_t length = in.OutputLength();
    const Bytes packed(in.Rest(), in.Rest() + in.Left());

    constexpr std::uint8_t kUntouched = 0x5A;
    velmor::ByteArray out(length, kUntouched);
    const MapModelResult model = UnpackMapModel(packed, (length % 65536) / 2);

    velmor::TRLE codec;
    bool overrun = false;
    velmor::TResultPair pair = 0;
    try {
        pair = codec.DecompressMap(packed, out);
    } catch (const velmor::EAccessViolation& e) {
        overrun = true;
        FUZZ_CHECK(e.Message() == std::string(velmor::kOverrunMessage));
        FUZZ_CHECK(codec.GetReader() != nullptr);
        FUZZ_CHECK(codec.GetReader()->GetBitPos() == static_cast<std::int32_t>(packed.size() * 8));
    }
    FUZZ_CHECK(overrun == !model.complete);
    if (!overrun) {
        FUZZ_CHECK(velmor::UnpackedPart(pair) == (length & 0xFFFFU));
        FUZZ_CHECK(velmor::PackedPart(pair) == (((model.bits + 7) / 8) & 0xFFFFU));
    }
    for (std::size_t w = 0; w < model.words.size(); ++w) {
        FUZZ_CHECK(out[2 * w] == model.words[w] >> 8);
        FUZZ_CHECK(out[2 * w + 1] == (model.words[w] & 0xFFU));
    }
    for (std::size_t k = 2 * model.words.size(); k < out.size(); ++k)
        FUZZ_CHECK(out[k] == kUntouched);
    return 0;
}
