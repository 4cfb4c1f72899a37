// DecompressData on any packed bytes into an output whose length comes from
// the input (lengths of 65,536 and more count modulo 65,536), against the
// packet model: the bytes produced, the result pair, and no byte written past
// what the pair reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/RLE.h"

using namespace velmor::fuzz;

namespace {

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kLongestOutput = 65536 + 1024;

// The output lives from one input to the next, as a fresh array of up to
// 66 KiB for each would cost the sanitizer's allocator more than the codec
// costs; what lies past the input's output length is poisoned, so that the
// sanitizer still reports any access to it.
std::span<std::uint8_t> OutputOf(std::size_t length) {
    static std::vector<std::uint8_t> buffer(kLongestOutput);
    VELMOR_FUZZ_UNPOISON(buffer.data(), buffer.size());
    std::memset(buffer.data(), kUntouched, length);
    VELMOR_FUZZ_POISON(buffer.data() + length, buffer.size() - length);
    return {buffer.data(), length};
}

// Compared whole, not byte by byte: a check a byte would cost more than the
// codec.
bool AllUntouched(std::span<const std::uint8_t> bytes) {
    static const std::vector<std::uint8_t> untouched(kLongestOutput, kUntouched);
    return bytes.empty() || std::memcmp(bytes.data(), untouched.data(), bytes.size()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::size_t length = in.OutputLength();
    const Bytes packed(in.Rest(), in.Rest() + in.Left());

    const std::span<std::uint8_t> out = OutputOf(length);
    velmor::TRLE codec;
    const velmor::TResultPair pair = codec.DecompressData(packed, out);

    const DataModelResult model = UnpackDataModel(packed, length % 65536);
    FUZZ_CHECK(velmor::UnpackedPart(pair) == (model.out.size() & 0xFFFFU));
    FUZZ_CHECK(velmor::PackedPart(pair) == (model.consumed & 0xFFFFU));
    FUZZ_CHECK(model.out.empty() || std::memcmp(model.out.data(), out.data(), model.out.size()) == 0);
    FUZZ_CHECK(AllUntouched(out.subspan(model.out.size())));
    return 0;
}
