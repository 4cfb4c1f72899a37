// Everything a caller can observe after one codec call, on a codec of either
// kind: the output array byte for byte, the return value or Result pair, Pos,
// Len and Size, the bit reader's final state, the bit writer's overrun lines
// and any exception. The differential test and the fuzz target compare the
// fast codec with the plain one through it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmor/BitStream.h"
#include "velmor/ByteArray.h"
#include "velmor/Errors.h"

namespace velmor::reference {

struct CodecOutcome {
    std::int64_t result = 0;
    std::string error;
    ByteArray output;
    std::int32_t pos = 0;
    std::int32_t len = 0;
    std::int32_t size = 0;
    std::int32_t readerBitPos = -1;
    bool readerOverrun = false;
    std::vector<std::string> lines;
};

// Keeps the overrun lines and answers each with one result (0: written,
// kFileNotOpenForOutput: no standard output).
class RecordedLines final : public LineOutput {
public:
    explicit RecordedLines(int result) : result_(result) {}
    int Write(std::string_view bytes) override {
        lines.emplace_back(bytes);
        return result_;
    }
    std::vector<std::string> lines;

private:
    int result_;
};

// Runs call(codec, output) on a fresh Codec whose overrun lines get
// lineResult, and records what it leaves behind.
template <class Codec, class Call> CodecOutcome ObserveCodec(ByteArray output, int lineResult, Call&& call) {
    RecordedLines lines(lineResult);
    Codec codec(lines);
    CodecOutcome o;
    try {
        o.result = call(codec, output);
    } catch (const EInOutError& e) {
        o.error = "EInOutError " + std::to_string(e.ErrorCode()) + " " + e.Message();
    } catch (const EAccessViolation& e) {
        o.error = std::string("EAccessViolation ") + e.what();
    } catch (const std::length_error& e) {
        o.error = std::string("length_error ") + e.what();
    }
    o.output = std::move(output);
    o.pos = codec.GetUnpackedPos();
    o.len = codec.GetPackedPos();
    o.size = codec.GetSize();
    if (const TBitReader* reader = codec.GetReader()) {
        o.readerBitPos = reader->GetBitPos();
        o.readerOverrun = reader->HasOverrun();
    }
    o.lines = std::move(lines.lines);
    return o;
}

} // namespace velmor::reference
