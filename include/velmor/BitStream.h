// Bit streams over Byte arrays: TBitReader takes bits out of an array,
// TBitWriter clears an array and puts bits into it. Both run from the first
// byte to the last and, within a byte, from bit 7 down to bit 0; a group of n
// bits is moved with its bit n - 1 first. This is the bit order of the packed
// map format.
#pragma once

#include <cstdint>
#include <string_view>

#include "velmor/ByteArray.h"

namespace velmor {

// Where the bit writer sends its overrun line: a front end's console, a
// test's record.
class LineOutput {
public:
    virtual ~LineOutput() = default;

    // Writes bytes. Returns 0 when they were written, kFileNotOpenForOutput
    // (105) when there is no output open for writing, or the system's error
    // number when writing failed.
    virtual int Write(std::string_view bytes) = 0;
};

// The output that bit writers (and codecs) made without one of their own
// take: the one last given to SetOverrunOutput, or one that takes every line
// and keeps none. The core itself prints nothing; the window and the command
// line set their console here when they start.
LineOutput& OverrunOutput() noexcept;

// Sets the output that OverrunOutput() gives from now on; nullptr sets the
// one that keeps nothing. Returns the output set before (nullptr: none). The
// output must outlive every writer made while it is set.
LineOutput* SetOverrunOutput(LineOutput* output) noexcept;

// Reads bits out of an array that the caller owns and keeps alive.
class TBitReader {
public:
    // Reads from data, which it neither changes nor resizes. An array of more
    // than 268,435,455 bytes does not fit the 32-bit bit count and is refused
    // with std::length_error.
    explicit TBitReader(const ByteArray& data);
    // The reader keeps a reference: a temporary array would not outlive it.
    explicit TBitReader(const ByteArray&& data) = delete;

    // The next n bits (0 to 64) as an unsigned number, the first bit read in
    // bit n - 1. Raises EAccessViolation with kOverrunMessage at the first bit
    // beyond the end of the array; the bits read before it stay consumed.
    // n = 0 reads nothing and returns 0; n > 64 throws std::invalid_argument.
    std::int64_t ReadBits(std::uint8_t n);

    // The next bit, 0 or 1. At the end of the array it only records the
    // overrun and returns 0.
    std::uint8_t ReadBit();

    // Bits consumed so far.
    std::int32_t GetBitPos() const noexcept { return BitPos; }
    std::int32_t GetBitSize() const noexcept { return BitSize; }
    bool HasOverrun() const noexcept { return Overrun; }

private:
    // The map codec moves whole codes at a time over the array and then hands
    // its bit position to the reader for the last codes.
    friend class TRLE;

    const ByteArray& Data;
    std::int32_t BitPos = 0;
    std::int32_t BitSize = 0;
    bool Overrun = false;
};

// Writes bits into an array that the caller owns and keeps alive.
class TBitWriter {
public:
    // Sets every byte of data to 0 and writes into it from bit 0 on; never
    // resizes it. The overrun line goes to output. An array of more than
    // 268,435,455 bytes is refused with std::length_error.
    explicit TBitWriter(ByteArray& data, LineOutput& output = OverrunOutput());

    // Appends the low n bits of v (0 to 64 bits), bit n - 1 first. For every
    // bit that does not fit it writes the overrun line (Windows-1251, CR LF)
    // to the output and raises EInOutError when the output could not take it.
    // n > 64 throws std::invalid_argument.
    void WriteBits(std::uint8_t n, std::int64_t v);

    // Appends the lowest bit of b; at the end of the array it only records
    // the overrun.
    void WriteBit(std::uint8_t b);

    // Bits written so far.
    std::int32_t GetBitPos() const noexcept { return BitPos; }
    std::int32_t GetBitSize() const noexcept { return BitSize; }
    bool HasOverrun() const noexcept { return Overrun; }

private:
    // The map codec writes whole codes at a time into the cleared array and
    // then hands its bit position to the writer for the last codes.
    friend class TRLE;

    ByteArray& Data;
    std::int32_t BitPos = 0;
    std::int32_t BitSize = 0;
    bool Overrun = false;
    LineOutput& Output;
};

} // namespace velmor
