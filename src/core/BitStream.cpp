#include "velmor/BitStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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

class StdoutLineOutput final : public LineOutput {
public:
    int Write(std::string_view bytes) override {
#ifdef _WIN32
        // The line holds its own CR LF: it goes out as it is, not through the
        // text mode's LF translation, and the stream keeps its mode after.
        std::fflush(stdout);
        const int previousMode = _setmode(_fileno(stdout), _O_BINARY);
#endif
        const int result = WriteAndFlush(bytes);
#ifdef _WIN32
        if (previousMode != -1) _setmode(_fileno(stdout), previousMode);
#endif
        return result;
    }

private:
    static int WriteAndFlush(std::string_view bytes) {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        const bool flushed = std::fflush(stdout) == 0;
        if (written == bytes.size() && flushed) return 0;
        const int error = errno;
        std::clearerr(stdout);
        // A descriptor that is closed or open only for reading is an output
        // that is not open for writing.
        if (error == EBADF || error == 0) return kFileNotOpenForOutput;
        return error;
    }
};

} // namespace

LineOutput& StandardOutput() {
    static StdoutLineOutput output;
    return output;
}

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
        if (Overrun) throw EAccessViolation(std::string(kOverrunMessage));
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
