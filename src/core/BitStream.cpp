#include "velmor/BitStream.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "velmor/Cp1251.h"
#include "velmor/Errors.h"

namespace velmor {
namespace {

// The largest array whose bit count fits a signed 32-bit number.
constexpr std::size_t kMaxBytes = 268'435'455;

std::int32_t BitCount(std::size_t bytes) {
    if (bytes > kMaxBytes) {
        throw std::length_error("bit stream array longer than 268,435,455 bytes");
    }
    return static_cast<std::int32_t>(bytes * 8);
}

void CheckCount(std::uint8_t n) {
    if (n > 64) throw std::invalid_argument("bit count above 64");
}

const std::string& OverrunLine() {
    static const std::string line = Utf8ToCp1251(kOverrunMessage) + "\r\n";
    return line;
}

// Takes every line and keeps none.
class NoLineOutput final : public LineOutput {
public:
    int Write(std::string_view) override { return 0; }
};

std::atomic<LineOutput*> overrunOutput{nullptr};

} // namespace

LineOutput& OverrunOutput() noexcept {
    static NoLineOutput none;
    LineOutput* output = overrunOutput.load(std::memory_order_acquire);
    return output != nullptr ? *output : none;
}

LineOutput* SetOverrunOutput(LineOutput* output) noexcept { return overrunOutput.exchange(output); }

TBitReader::TBitReader(const ByteArray& data) : Data(data), BitSize(BitCount(data.size())) {}

std::uint8_t TBitReader::ReadBit() {
    if (BitPos < BitSize) {
        const std::int32_t k = BitPos;
        BitPos = k + 1;
        return static_cast<std::uint8_t>((Data[static_cast<std::size_t>(k / 8)] >> (7 - k % 8)) & 1U);
    }
    Overrun = true;
    return 0;
}

std::int64_t TBitReader::ReadBits(std::uint8_t n) {
    CheckCount(n);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t bit = ReadBit();
        if (Overrun) throw EAccessViolation();
        value = (value << 1) | bit;
    }
    return static_cast<std::int64_t>(value);
}

TBitWriter::TBitWriter(ByteArray& data, LineOutput& output)
    : Data(data), BitSize(BitCount(data.size())), Output(output) {
    std::fill(Data.begin(), Data.end(), std::uint8_t{0});
}

void TBitWriter::WriteBit(std::uint8_t b) {
    if (BitPos < BitSize) {
        const std::int32_t k = BitPos;
        BitPos = k + 1;
        Data[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>((b & 1U) << (7 - k % 8));
        return;
    }
    Overrun = true;
}

void TBitWriter::WriteBits(std::uint8_t n, std::int64_t v) {
    CheckCount(n);
    const auto bits = static_cast<std::uint64_t>(v);
    for (int i = n - 1; i >= 0; --i) {
        WriteBit(static_cast<std::uint8_t>((bits >> i) & 1U));
        if (Overrun) {
            const int code = Output.Write(OverrunLine());
            if (code != 0) throw EInOutError(code);
        }
    }
}

} // namespace velmor
