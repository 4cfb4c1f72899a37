// CompressMap on any words: the packed bytes equal the packer model's (counter
// before previous word, bit 15 dropped), lie between 2 and 16 bits a word,
// are followed by zero bytes only, and DecompressMap gives back every word
// with bit 15 cleared and the result pair of the whole map.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/RLE.h"

using namespace velmor::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // At most 32,767 words, the most that one unpacking can give back; an odd
    // last byte is not part of any word.
    const std::size_t byteCount = size < 65535 ? size : 65535;
    const velmor::ByteArray input(data, data + byteCount);
    const std::size_t wordCount = byteCount / 2;
    std::vector<std::uint16_t> words(wordCount);
    for (std::size_t w = 0; w < wordCount; ++w)
        words[w] = static_cast<std::uint16_t>(input[2 * w] << 8 | input[2 * w + 1]);

    velmor::ByteArray packed(byteCount, 0xEE);
    const std::int32_t packedSize =
        velmor::TRLE().CompressMap(input, packed, static_cast<std::int32_t>(byteCount));
    const Bytes expected = PackMapModel(words);
    FUZZ_CHECK(static_cast<std::size_t>(packedSize) == expected.size());
    FUZZ_CHECK(expected.size() >= (2 * wordCount + 7) / 8 && expected.size() <= 2 * wordCount);
    for (std::size_t k = 0; k < packed.size(); ++k)
        FUZZ_CHECK(packed[k] == (k < expected.size() ? expected[k] : 0));

    const velmor::ByteArray stream(packed.begin(), packed.begin() + packedSize);
    velmor::ByteArray back(2 * wordCount, 0xEE);
    const velmor::TResultPair pair = velmor::TRLE().DecompressMap(stream, back);
    FUZZ_CHECK(velmor::UnpackedPart(pair) == 2 * wordCount);
    FUZZ_CHECK(velmor::PackedPart(pair) == static_cast<std::size_t>(packedSize));
    for (std::size_t w = 0; w < wordCount; ++w) {
        FUZZ_CHECK(back[2 * w] == (input[2 * w] & 0x7F));
        FUZZ_CHECK(back[2 * w + 1] == input[2 * w + 1]);
    }
    return 0;
}
