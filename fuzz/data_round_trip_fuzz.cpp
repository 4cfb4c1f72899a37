// CompressData on any bytes: the packed size within its bound, no 80 header,
// the packet model unpacking exactly the input from exactly the packed bytes,
// and DecompressData giving the input back with the right result pair.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/RLE.h"

using namespace velmor::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmor::ByteArray input(data, data + size);
    const auto count = static_cast<std::int32_t>(size);
    velmor::ByteArray packed(static_cast<std::size_t>(velmor::MaxPackedDataSize(count)));
    const std::int32_t packedSize = velmor::TRLE().CompressData(input, packed, count);
    FUZZ_CHECK(packedSize >= 0 && packedSize <= velmor::MaxPackedDataSize(count));
    FUZZ_CHECK((size == 0) == (packedSize == 0));
    packed.resize(static_cast<std::size_t>(packedSize));

    // Walk the packets: never the 80 header, a repeat covers 2 to 128 bytes.
    for (std::size_t at = 0; at < packed.size();) {
        const std::uint8_t header = packed[at];
        FUZZ_CHECK(header != 0x80);
        at += header < 0x80 ? 2U + header : 2U;
        FUZZ_CHECK(at <= packed.size());
    }

    const DataModelResult model = UnpackDataModel(packed, size);
    FUZZ_CHECK(model.out == input);
    FUZZ_CHECK(model.consumed == packed.size());

    if (size < 65536) {
        velmor::ByteArray back(size, 0);
        const velmor::TResultPair pair = velmor::TRLE().DecompressData(packed, back);
        FUZZ_CHECK(back == input);
        FUZZ_CHECK(velmor::UnpackedPart(pair) == size);
        FUZZ_CHECK(velmor::PackedPart(pair) == packed.size());
    }
    return 0;
}
