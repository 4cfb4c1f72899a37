#include "project/FileChanges.h"

#include <algorithm>
#include <stdexcept>

#include "project/Crc32.h"

namespace velmor::project {
namespace {

// The piece in which the file is read for its CRC-32s.
constexpr std::int64_t kPiece = 1 << 20;

void CheckEdits(FileBytes& file, std::span<const FileEdit> edits) {
    std::int64_t end = 0;
    for (const FileEdit& edit : edits) {
        if (edit.offset < end || edit.offset + std::ssize(edit.bytes) > file.Length())
            throw std::logic_error("FindChanges: edits out of order, overlapping or past the file");
        end = edit.offset + std::ssize(edit.bytes);
    }
}

// The CRC-32 of count zero bytes, from those of powers of two.
std::uint32_t ZerosCrc(std::uint64_t count) {
    const std::uint8_t zero = 0;
    std::uint32_t power = Crc32(0, std::span(&zero, 1)); // of length bytes
    std::uint32_t crc = 0;
    for (std::uint64_t length = 1; count != 0; length <<= 1) {
        if ((count & 1) != 0) crc = Crc32Combine(crc, power, length);
        count >>= 1;
        power = Crc32Combine(power, power, length);
    }
    return crc;
}

// A stretch [begin, end) of the file.
struct Range {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

} // namespace

std::vector<FileChange> FindChanges(FileBytes& file, std::span<const FileEdit> edits, std::size_t minEqual) {
    CheckEdits(file, edits);
    // The bytes that differ, in runs: each edit against the bytes under it.
    std::vector<Range> runs;
    ByteArray under;
    for (const FileEdit& edit : edits) {
        under.resize(edit.bytes.size());
        file.Read(edit.offset, under);
        for (std::size_t i = 0; i < under.size(); ++i) {
            if (under[i] == edit.bytes[i]) continue;
            const std::int64_t at = edit.offset + static_cast<std::int64_t>(i);
            if (!runs.empty() && runs.back().end == at) {
                runs.back().end = at + 1;
            } else {
                runs.push_back({at, at + 1});
            }
        }
    }
    // Runs closer than minEqual make one change.
    std::vector<Range> merged;
    for (const Range& run : runs) {
        if (!merged.empty() && run.begin - merged.back().end < static_cast<std::int64_t>(minEqual)) {
            merged.back().end = run.end;
        } else {
            merged.push_back(run);
        }
    }
    // Each change's bytes: the file's, with the edits put over them.
    std::vector<FileChange> changes;
    changes.reserve(merged.size());
    auto edit = edits.begin();
    for (const Range& range : merged) {
        FileChange& change = changes.emplace_back();
        change.offset = range.begin;
        change.source.resize(static_cast<std::size_t>(range.end - range.begin));
        file.Read(range.begin, change.source);
        change.target = change.source;
        while (edit != edits.end() && edit->offset + std::ssize(edit->bytes) <= range.begin)
            ++edit;
        for (auto e = edit; e != edits.end() && e->offset < range.end; ++e) {
            const std::int64_t from = std::max(e->offset, range.begin);
            const std::int64_t to = std::min(e->offset + std::ssize(e->bytes), range.end);
            std::copy(e->bytes.begin() + (from - e->offset), e->bytes.begin() + (to - e->offset),
                      change.target.begin() + (from - range.begin));
        }
    }
    return changes;
}

FileCrcs CrcsOf(FileBytes& file, std::span<const FileEdit> edits) {
    CheckEdits(file, edits);
    FileCrcs crcs;
    ByteArray piece;
    // The stretches that both share are read once, their CRC-32 combined
    // into both.
    auto shared = [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t at = begin; at < end;) {
            if (const std::int64_t zeros = std::min(file.ZerosAt(at), end - at); zeros > 0) {
                const std::uint32_t crc = ZerosCrc(static_cast<std::uint64_t>(zeros));
                crcs.source = Crc32Combine(crcs.source, crc, static_cast<std::uint64_t>(zeros));
                crcs.target = Crc32Combine(crcs.target, crc, static_cast<std::uint64_t>(zeros));
                at += zeros;
                continue;
            }
            const std::int64_t count = std::min(kPiece, end - at);
            piece.resize(static_cast<std::size_t>(count));
            file.Read(at, piece);
            const std::uint32_t crc = Crc32(0, piece);
            crcs.source = Crc32Combine(crcs.source, crc, static_cast<std::uint64_t>(count));
            crcs.target = Crc32Combine(crcs.target, crc, static_cast<std::uint64_t>(count));
            at += count;
        }
    };
    std::int64_t at = 0;
    for (const FileEdit& edit : edits) {
        shared(at, edit.offset);
        piece.resize(edit.bytes.size());
        file.Read(edit.offset, piece);
        crcs.source = Crc32(crcs.source, piece);
        crcs.target = Crc32(crcs.target, edit.bytes);
        at = edit.offset + std::ssize(edit.bytes);
    }
    shared(at, file.Length());
    return crcs;
}

} // namespace velmor::project
