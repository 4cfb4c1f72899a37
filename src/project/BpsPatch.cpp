#include "project/BpsPatch.h"

#include <algorithm>

#include "project/ByteCompare.h"
#include "project/Crc32.h"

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

    // target[begin, end) is new: TargetRead, with TargetCopy for long runs.
    void NewBytes(std::size_t begin, std::size_t end) {
        std::size_t pending = begin;
        for (std::size_t at = begin; at < end;) {
            std::size_t run = 1;
            while (at + run < end && target_[at + run] == target_[at])
                ++run;
            if (run >= kMinTargetRun) {
                TargetRead(pending, at + 1);
                TargetCopy(at, run - 1);
                pending = at + run;
            }
            at += run;
        }
        TargetRead(pending, end);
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
    void TargetRead(std::size_t begin, std::size_t end) {
        if (begin == end) return;
        PutAction(out_, Action::TargetRead, end - begin);
        out_.insert(out_.end(), target_.begin() + static_cast<std::ptrdiff_t>(begin),
                    target_.begin() + static_cast<std::ptrdiff_t>(end));
    }

    // length bytes copied from the target already written, from index from
    // on; the copy may overlap the bytes it writes.
    void TargetCopy(std::size_t from, std::size_t length) {
        PutAction(out_, Action::TargetCopy, length);
        // The offset is relative to where the previous TargetCopy stopped:
        // its magnitude shifted left by one, the sign in bit 0.
        const bool back = from < targetRelative_;
        const std::uint64_t distance = back ? targetRelative_ - from : from - targetRelative_;
        PutNumber(out_, (distance << 1) | (back ? 1U : 0U));
        targetRelative_ = from + length;
    }

    std::span<const std::uint8_t> source_;
    std::span<const std::uint8_t> target_;
    ByteArray& out_;
    std::uint32_t sourceCrc_ = 0;
    std::uint32_t targetCrc_ = 0;
    std::size_t sourceDone_ = 0;
    std::size_t targetRelative_ = 0;
};

} // namespace

ByteArray WriteBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                        std::string_view metadata) {
    ByteArray out{'B', 'P', 'S', '1'};
    PutNumber(out, source.size());
    PutNumber(out, target.size());
    PutNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());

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

    PutUint32(out, writer.SourceCrc());
    PutUint32(out, writer.TargetCrc());
    PutUint32(out, Crc32(0, out));
    return out;
}

} // namespace velmor::project
