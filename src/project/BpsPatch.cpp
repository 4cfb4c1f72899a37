#include "project/BpsPatch.h"

#include <algorithm>

#include "project/ByteCompare.h"
#include "project/Crc32.h"
#include "project/FileChanges.h"

namespace velmor::project {

namespace {

enum class Action : std::uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

// An equal stretch shorter than this stays inside the TargetRead around it:
// ending the TargetRead, a SourceRead and a new TargetRead cost two bytes of
// headers at least.
constexpr std::size_t kMinSourceRead = 3;

// A run of one byte value at least this long inside new bytes is one
// TargetRead byte and a TargetCopy of the byte before (overlapping copies
// repeat it); shorter runs do not pay for the two headers and the offset.
constexpr std::size_t kMinTargetRun = 32;

// An equal stretch at least this long has its CRC-32 computed once and
// combined into both files' CRCs; a shorter one is cheaper to read twice.
constexpr std::size_t kMinCombined = 4096;

// The format's numbers: seven bits a byte, lowest first, the last byte marked
// by its top bit; every byte after the first counts one less, so that each
// number has a single encoding.
void PutNumber(ByteArray& out, std::uint64_t value) {
    for (;;) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<std::uint8_t>(0x80 | low));
            return;
        }
        out.push_back(low);
        --value;
    }
}

void PutAction(ByteArray& out, Action action, std::uint64_t length) {
    PutNumber(out, ((length - 1) << 2) | static_cast<std::uint64_t>(action));
}

void PutUint32(ByteArray& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// length bytes copied from the target already written, from index from on;
// the copy may overlap the bytes it writes. relative is where the previous
// TargetCopy stopped.
void PutTargetCopy(ByteArray& out, std::uint64_t& relative, std::uint64_t from, std::uint64_t length) {
    PutAction(out, Action::TargetCopy, length);
    // The offset is relative to where the previous TargetCopy stopped: its
    // magnitude shifted left by one, the sign in bit 0.
    const bool back = from < relative;
    const std::uint64_t distance = back ? relative - from : from - relative;
    PutNumber(out, (distance << 1) | (back ? 1U : 0U));
    relative = from + length;
}

void PutTargetRead(ByteArray& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    PutAction(out, Action::TargetRead, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The target's new bytes from index begin on: TargetRead, with TargetCopy
// for long runs.
void PutNewBytes(ByteArray& out, std::uint64_t& relative, std::uint64_t begin,
                 std::span<const std::uint8_t> bytes) {
    std::size_t pending = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t run = 1;
        while (at + run < bytes.size() && bytes[at + run] == bytes[at])
            ++run;
        if (run >= kMinTargetRun) {
            PutTargetRead(out, bytes.subspan(pending, at + 1 - pending));
            PutTargetCopy(out, relative, begin + at, run - 1);
            pending = at + run;
        }
        at += run;
    }
    PutTargetRead(out, bytes.subspan(pending));
}

void PutHeader(ByteArray& out, std::uint64_t sourceSize, std::uint64_t targetSize,
               std::string_view metadata) {
    PutNumber(out, sourceSize);
    PutNumber(out, targetSize);
    PutNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
}

void PutCrcs(ByteArray& out, std::uint32_t source, std::uint32_t target) {
    PutUint32(out, source);
    PutUint32(out, target);
    PutUint32(out, Crc32(0, out));
}

// Writes the actions and follows both files' CRC-32 as the walk goes.
class Writer {
public:
    Writer(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, ByteArray& out)
        : source_(source), target_(target), out_(out) {}

    // target[at, at + length) is source's at the same place.
    void SourceRead(std::size_t at, std::size_t length) {
        PutAction(out_, Action::SourceRead, length);
        const auto shared = source_.subspan(at, length);
        if (length >= kMinCombined) {
            const std::uint32_t crc = Crc32(0, shared);
            sourceCrc_ = Crc32Combine(sourceCrc_, crc, length);
            targetCrc_ = Crc32Combine(targetCrc_, crc, length);
        } else {
            sourceCrc_ = Crc32(sourceCrc_, shared);
            targetCrc_ = Crc32(targetCrc_, shared);
        }
        sourceDone_ = at + length;
    }

    // target[begin, end) is new.
    void NewBytes(std::size_t begin, std::size_t end) {
        PutNewBytes(out_, targetRelative_, begin, target_.subspan(begin, end - begin));
        targetCrc_ = Crc32(targetCrc_, target_.subspan(begin, end - begin));
        // The source bytes under the change count into the source's CRC.
        const std::size_t sourceEnd = std::min(end, source_.size());
        if (sourceEnd > sourceDone_) {
            sourceCrc_ = Crc32(sourceCrc_, source_.subspan(sourceDone_, sourceEnd - sourceDone_));
            sourceDone_ = sourceEnd;
        }
    }

    // Both CRC-32s once the walk has covered target; source's bytes past
    // target's end count in here.
    std::uint32_t SourceCrc() {
        if (sourceDone_ < source_.size()) {
            sourceCrc_ = Crc32(sourceCrc_, source_.subspan(sourceDone_));
            sourceDone_ = source_.size();
        }
        return sourceCrc_;
    }
    std::uint32_t TargetCrc() const { return targetCrc_; }

private:
    std::span<const std::uint8_t> source_;
    std::span<const std::uint8_t> target_;
    ByteArray& out_;
    std::uint32_t sourceCrc_ = 0;
    std::uint32_t targetCrc_ = 0;
    std::size_t sourceDone_ = 0;
    std::uint64_t targetRelative_ = 0;
};

} // namespace

ByteArray WriteBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                        std::string_view metadata) {
    ByteArray out{'B', 'P', 'S', '1'};
    PutHeader(out, source.size(), target.size(), metadata);

    Writer writer(source, target, out);
    const std::size_t common = std::min(source.size(), target.size());
    for (std::size_t at = 0; at < target.size();) {
        const std::size_t equal =
            at < common ? CommonPrefix(source.subspan(at, common - at), target.subspan(at, common - at)) : 0;
        if (equal > 0) {
            writer.SourceRead(at, equal);
            at += equal;
            if (at == target.size()) break;
        }
        const std::size_t end = ChangeEnd(source, target, at, kMinSourceRead);
        writer.NewBytes(at, end);
        at = end;
    }

    const std::uint32_t sourceCrc = writer.SourceCrc();
    PutCrcs(out, sourceCrc, writer.TargetCrc());
    return out;
}

ByteArray WriteBpsPatch(FileBytes& source, std::span<const FileEdit> edits, std::string_view metadata) {
    const auto length = static_cast<std::uint64_t>(source.Length());
    ByteArray out{'B', 'P', 'S', '1'};
    PutHeader(out, length, length, metadata);
    std::uint64_t relative = 0;
    std::uint64_t at = 0;
    for (const FileChange& change : FindChanges(source, edits, kMinSourceRead)) {
        const auto offset = static_cast<std::uint64_t>(change.offset);
        if (offset > at) PutAction(out, Action::SourceRead, offset - at);
        PutNewBytes(out, relative, offset, change.target);
        at = offset + change.target.size();
    }
    if (at < length) PutAction(out, Action::SourceRead, length - at);
    const FileCrcs crcs = CrcsOf(source, edits);
    PutCrcs(out, crcs.source, crcs.target);
    return out;
}

} // namespace velmor::project
