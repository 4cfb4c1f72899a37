// DecompressData on any packed bytes into an output whose length comes from
// the input (lengths of 65,536 and more count modulo 65,536), against the
// packet model: the bytes produced, the result pair, and no byte written past
// what the pair reports.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/RLE.h"

using namespace velmor::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::size_t length = in.OutputLength();
    const Bytes packed(in.Rest(), in.Rest() + in.Left());

    constexpr std::uint8_t kUntouched = 0xA5;
    velmor::ByteArray out(length, kUntouched);
    velmor::TRLE codec;
    const velmor::TResultPair pair = codec.DecompressData(packed, out);

    const DataModelResult model = UnpackDataModel(packed, length % 65536);
    FUZZ_CHECK(velmor::UnpackedPart(pair) == (model.out.size() & 0xFFFFU));
    FUZZ_CHECK(velmor::PackedPart(pair) == (model.consumed & 0xFFFFU));
    for (std::size_t k = 0; k < model.out.size(); ++k)
        FUZZ_CHECK(out[k] == model.out[k]);
    for (std::size_t k = model.out.size(); k < out.size(); ++k)
        FUZZ_CHECK(out[k] == kUntouched);
    return 0;
}
