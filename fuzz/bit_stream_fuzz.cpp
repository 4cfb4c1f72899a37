// The bit writer and the bit reader under any sequence of operations, against
// a model that keeps one flag a bit: the bytes written, the bit positions,
// one overrun line for every group bit that does not fit (or the I/O error
// when the line cannot be written), and the reader's overrun exception at the
// first bit beyond the end, with the bits before it consumed.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "velmor/BitStream.h"
#include "velmor/Errors.h"

using namespace velmor::fuzz;

namespace {

// The overrun line as the writer prints it: the message in Windows-1251, CR LF.
const std::string kOverrunLine =
    "\xCE\xF8\xE8\xE1\xEA\xE0! \xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 "
    "\xE2\xED\xE5 \xE3\xF0\xE0\xED\xE8\xF6\xFB \xEC\xE0\xF1\xF1\xE8\xE2\xE0.\r\n";

class LineCounter : public velmor::LineOutput {
public:
    explicit LineCounter(int result) : result_(result) {}
    int Write(std::string_view bytes) override {
        FUZZ_CHECK(bytes == kOverrunLine);
        if (result_ == 0) ++lines;
        return result_;
    }
    int lines = 0;

private:
    int result_;
};

struct BitModel {
    std::vector<bool> bits;
    std::size_t pos = 0;
};

void RunWriter(FuzzInput& in) {
    const std::size_t length = in.Byte() % 12;
    // Any old content: the writer clears the whole array when it is made.
    velmor::ByteArray array(length, 0xFF);
    const std::uint8_t outputKind = in.Byte() % 3; // 0 takes the lines, 1 has no output, 2 fails
    const int result = outputKind == 0 ? 0 : outputKind == 1 ? velmor::kFileNotOpenForOutput : 28;
    LineCounter output(result);
    velmor::TBitWriter writer(array, output);
    for (const std::uint8_t byte : array)
        FUZZ_CHECK(byte == 0);

    BitModel model;
    model.bits.assign(length * 8, false);
    int expectedLines = 0;
    bool overrun = false;
    for (int op = 0; op < 64 && !in.Empty(); ++op) {
        const std::uint8_t kind = in.Byte();
        if (kind % 4 == 0) {
            const std::uint8_t b = in.Byte();
            writer.WriteBit(b);
            if (model.pos < model.bits.size()) {
                model.bits[model.pos++] = (b & 1U) != 0;
            } else {
                overrun = true;
            }
            continue;
        }
        const auto n = static_cast<std::uint8_t>(in.Byte() % 70);
        const auto v = static_cast<std::int64_t>(in.Little(8));
        if (n > 64) {
            bool refused = false;
            try {
                writer.WriteBits(n, v);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
            FUZZ_CHECK(refused);
            continue;
        }
        bool failed = false;
        int failedCode = 0;
        try {
            writer.WriteBits(n, v);
        } catch (const velmor::EInOutError& e) {
            failed = true;
            failedCode = e.ErrorCode();
        }
        bool modelFailed = false;
        for (int i = n - 1; i >= 0; --i) {
            if (model.pos < model.bits.size()) {
                model.bits[model.pos++] = ((static_cast<std::uint64_t>(v) >> i) & 1U) != 0;
            } else if (result == 0) {
                overrun = true;
                ++expectedLines;
            } else {
                overrun = true;
                modelFailed = true;
                break;
            }
        }
        FUZZ_CHECK(failed == modelFailed);
        if (failed) FUZZ_CHECK(failedCode == result);
        FUZZ_CHECK(writer.GetBitPos() == static_cast<std::int32_t>(model.pos));
    }
    FUZZ_CHECK(output.lines == expectedLines);
    FUZZ_CHECK(writer.HasOverrun() == overrun);
    for (std::size_t k = 0; k < model.bits.size(); ++k)
        FUZZ_CHECK((((array[k / 8] >> (7 - k % 8)) & 1U) != 0) == model.bits[k]);
}

void RunReader(FuzzInput& in) {
    const std::size_t length = in.Byte() % 12;
    velmor::ByteArray array;
    for (std::size_t k = 0; k < length; ++k)
        array.push_back(in.Byte());
    velmor::TBitReader reader(array);
    std::size_t pos = 0;
    const std::size_t bitSize = length * 8;
    for (int op = 0; op < 64 && !in.Empty(); ++op) {
        const std::uint8_t kind = in.Byte();
        if (kind % 4 == 0) {
            const std::uint8_t bit = reader.ReadBit();
            if (pos < bitSize) {
                FUZZ_CHECK(bit == ((array[pos / 8] >> (7 - pos % 8)) & 1U));
                ++pos;
            } else {
                FUZZ_CHECK(reader.HasOverrun());
            }
            continue;
        }
        const auto n = static_cast<std::uint8_t>(in.Byte() % 70);
        if (n > 64) {
            bool refused = false;
            try {
                reader.ReadBits(n);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
            FUZZ_CHECK(refused);
            continue;
        }
        std::uint64_t expected = 0;
        bool overrun = false;
        for (int i = 0; i < n; ++i) {
            if (pos >= bitSize) {
                overrun = true;
                break;
            }
            expected = (expected << 1) | ((array[pos / 8] >> (7 - pos % 8)) & 1U);
            ++pos;
        }
        try {
            const std::int64_t got = reader.ReadBits(n);
            FUZZ_CHECK(!overrun);
            FUZZ_CHECK(static_cast<std::uint64_t>(got) == expected);
        } catch (const velmor::EAccessViolation& e) {
            FUZZ_CHECK(overrun);
            FUZZ_CHECK(e.Message() == std::string(velmor::kOverrunMessage));
        }
        FUZZ_CHECK(reader.GetBitPos() == static_cast<std::int32_t>(pos));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.Byte() % 2 == 0) {
        RunWriter(in);
    } else {
        RunReader(in);
    }
    return 0;
}
