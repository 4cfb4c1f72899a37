// The codec object as it was first written: plain loops, one byte and one bit
// at a time, through RunLength and the bit streams. It is the yardstick for
// the fast codec in the library: the differential tests and the fuzzers run
// both on the same inputs and compare every output byte, return value, final
// counter, overrun line and exception.
#pragma once

#include <cstdint>
#include <memory>

#include "velmor/BitStream.h"
#include "velmor/ByteArray.h"
#include "velmor/RLE.h"

namespace velmor::reference {

// Same interface and behaviour as velmor::TRLE.
class ReferenceRLE {
public:
    ReferenceRLE();
    explicit ReferenceRLE(LineOutput& output);
    ~ReferenceRLE();
    ReferenceRLE(const ReferenceRLE&) = delete;
    ReferenceRLE& operator=(const ReferenceRLE&) = delete;

    std::int32_t CompressData(const ByteArray& input, ByteArray& output, std::int32_t count);
    TResultPair DecompressData(const ByteArray& packed, ByteArray& output);
    std::uint16_t RunLength() const;
    std::int32_t CompressMap(const ByteArray& words, ByteArray& output, std::int32_t byteCount);
    TResultPair DecompressMap(const ByteArray& packed, ByteArray& output);

    std::int32_t GetUnpackedPos() const noexcept { return UnpackedPos; }
    std::int32_t GetPackedPos() const noexcept { return PackedPos; }
    std::int32_t GetSize() const noexcept { return Size; }
    const TBitReader* GetReader() const noexcept { return Reader.get(); }

private:
    std::unique_ptr<TBitReader> Reader;
    const ByteArray* Data = nullptr;
    const ByteArray* Buf = nullptr;
    std::int32_t UnpackedPos = 0;
    std::int32_t PackedPos = 0;
    std::int32_t Size = 0;
    LineOutput& Output;
};

} // namespace velmor::reference
