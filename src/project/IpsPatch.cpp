#include "project/IpsPatch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "project/ByteCompare.h"
#include "project/FileChanges.h"
#include "project/PatchError.h"

namespace velmor::project {

namespace {

// Offsets are 24 bits: nothing at or past 16 MiB can be written.
constexpr std::size_t kOffsetLimit = std::size_t{1} << 24;
// A record's length is 16 bits; 0 marks a run record.
constexpr std::size_t kMaxRecord = 0xFFFF;
// The offset whose three bytes read "EOF", the patch's end mark: no record
// may start there.
constexpr std::size_t kEofOffset = 0x454F46;
// An equal stretch shorter than this stays inside the record around it: a
// new record's header costs five bytes.
constexpr std::size_t kMinGap = 5;
// A run of one byte value at least this long is a run record (eight bytes,
// and a new record for what follows it).
constexpr std::size_t kMinRun = 16;

void PutBigEndian(ByteArray& out, std::size_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::string Hex(std::size_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    std::string text = "0x";
    for (const char* c = digits; c != end; ++c)
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return text;
}

// The rebuilt file's bytes of one change, from offset on, and the byte
// before them (the file's own, or the first index's in a whole target): a
// record that may not start at the end mark starts a byte earlier.
struct Target {
    std::size_t offset = 0;
    std::span<const std::uint8_t> bytes;
    std::uint8_t before = 0;
    std::uint8_t operator[](std::size_t at) const { return at < offset ? before : bytes[at - offset]; }
};

// Records that write target[begin, end) as it is.
void PutLiteral(ByteArray& out, const Target& target, std::size_t begin, std::size_t end) {
    while (begin < end) {
        // Start a byte earlier: that byte is the target's too.
        if (begin == kEofOffset) --begin;
        const std::size_t length = std::min(end - begin, kMaxRecord);
        PutBigEndian(out, begin, 3);
        PutBigEndian(out, length, 2);
        std::size_t at = begin;
        if (at < target.offset) out.push_back(target[at++]);
        out.insert(out.end(), target.bytes.begin() + static_cast<std::ptrdiff_t>(at - target.offset),
                   target.bytes.begin() + static_cast<std::ptrdiff_t>(begin + length - target.offset));
        begin += length;
    }
}

// Run records that write target[begin, end), all one value.
void PutRun(ByteArray& out, const Target& target, std::size_t begin, std::size_t end) {
    while (begin < end) {
        if (begin == kEofOffset) {
            PutLiteral(out, target, begin, begin + 1);
            ++begin;
            continue;
        }
        const std::size_t length = std::min(end - begin, kMaxRecord);
        PutBigEndian(out, begin, 3);
        PutBigEndian(out, 0, 2);
        PutBigEndian(out, length, 2);
        out.push_back(target[begin]);
        begin += length;
    }
}

// The records of the change target[begin, end): literals, with run records
// for long runs.
void PutChange(ByteArray& out, const Target& target, std::size_t begin, std::size_t end) {
    std::size_t pending = begin;
    for (std::size_t at = begin; at < end;) {
        std::size_t run = 1;
        while (at + run < end && target[at + run] == target[at])
            ++run;
        if (run >= kMinRun) {
            PutLiteral(out, target, pending, at);
            PutRun(out, target, at, at + run);
            pending = at + run;
        }
        at += run;
    }
    PutLiteral(out, target, pending, end);
}

// The first byte at or past the 16 MiB mark in target[begin, end) that
// differs from source's.
std::size_t FirstChangePastLimit(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                                 std::size_t begin, std::size_t end) {
    std::size_t at = std::max(begin, kOffsetLimit);
    while (at < end && at < source.size() && source[at] == target[at])
        ++at;
    return at;
}

const std::string kUseBps = "; write a BPS patch (.bps) instead.";

} // namespace

ByteArray WriteIpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
    if (target.size() < source.size()) {
        throw EPatchError("IPS cannot shrink a file: the rebuilt file has " + std::to_string(target.size()) +
                          " bytes, the original " + std::to_string(source.size()) + kUseBps);
    }
    if (target.size() > source.size() && target.size() > kOffsetLimit) {
        throw EPatchError("IPS cannot grow a file past 16 MiB (16777216 bytes): the rebuilt file has " +
                          std::to_string(target.size()) + " bytes, the original " +
                          std::to_string(source.size()) + kUseBps);
    }

    ByteArray out{'P', 'A', 'T', 'C', 'H'};
    for (std::size_t at = 0; at < target.size();) {
        at += CommonPrefix(source.subspan(at), target.subspan(at));
        if (at == target.size()) break;
        const std::size_t end = ChangeEnd(source, target, at, kMinGap);
        if (end > kOffsetLimit) {
            throw EPatchError("IPS cannot hold the change at offset " +
                              Hex(FirstChangePastLimit(source, target, at, end)) +
                              ": its offsets end at 16 MiB (0xFFFFFF)" + kUseBps);
        }
        PutChange(out, Target{0, target}, at, end);
        at = end;
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    return out;
}

ByteArray WriteIpsPatch(FileBytes& source, std::span<const FileEdit> edits) {
    ByteArray out{'P', 'A', 'T', 'C', 'H'};
    for (const FileChange& change : FindChanges(source, edits, kMinGap)) {
        const auto begin = static_cast<std::size_t>(change.offset);
        const std::size_t end = begin + change.target.size();
        if (end > kOffsetLimit) {
            // The first byte at or past the mark that differs.
            std::size_t at = std::max(begin, kOffsetLimit);
            while (change.source[at - begin] == change.target[at - begin])
                ++at;
            throw EPatchError("IPS cannot hold the change at offset " + Hex(at) +
                              ": its offsets end at 16 MiB (0xFFFFFF)" + kUseBps);
        }
        Target target{begin, change.target};
        if (begin > 0) {
            // The byte before a change is the file's: it does not change.
            ByteArray before(1);
            source.Read(change.offset - 1, before);
            target.before = before[0];
        }
        PutChange(out, target, begin, end);
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    return out;
}

} // namespace velmor::project
