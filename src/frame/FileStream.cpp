#include "frame/FileStream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "frame/FileMessages.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// The piece in which an input that is not a regular file is read.
constexpr std::size_t kReadChunk = 64 * 1024;

} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path), shown_(path), mode_(mode) {
    try {
        Open();
    } catch (...) {
        DiscardOutput();
        throw;
    }
}

TFileStream::TFileStream(const std::string& path, FileMode mode, NoLinkAtName place)
    : path_(path), shown_(std::move(place.shown)), followLink_(false), mode_(mode) {
    try {
        Open();
    } catch (...) {
        DiscardOutput();
        throw;
    }
}

TFileStream::~TFileStream() {
    if (!committed_) DiscardOutput();
}

std::int64_t TFileStream::Size() {
    if (streamed_) return StreamedSize();
    return FileLength();
}

std::int64_t TFileStream::Remaining(std::int64_t limit) {
    if (streamed_) return StreamedRemaining(limit);
    const std::int64_t left = FileLength() - Tell();
    return std::min(left, limit);
}

void TFileStream::SetPosition(std::int64_t pos) {
    if (streamed_) return StreamedSetPosition(pos);
    Seek(std::max<std::int64_t>(pos, 0));
}

void TFileStream::ReadBuffer(std::uint8_t* data, std::size_t count) {
    if (streamed_) return StreamedRead(data, count);
    while (count > 0) {
        const std::size_t got = ReadSome(data, count);
        if (got == 0) throw EReadError(kStreamReadError);
        data += got;
        count -= got;
    }
}

void TFileStream::WriteBuffer(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const std::size_t put = WriteSome(data, count);
        data += put;
        count -= put;
    }
}

void TFileStream::ReadAhead(std::int64_t upTo) {
    for (;;) {
        // Bytes before the position are not kept: a move forward skips them.
        if (streamAt_ < position_) {
            DropAhead(static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(Ahead()), position_ - streamAt_)));
        }
        const std::int64_t have = streamAt_ + static_cast<std::int64_t>(Ahead());
        if (ended_ || have >= upTo) return;
        if (aheadAt_ > 0 && aheadAt_ >= ahead_.size() / 2) {
            ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(aheadAt_));
            aheadAt_ = 0;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(upTo - have, kReadChunk));
        const std::size_t old = ahead_.size();
        ahead_.resize(old + want);
        const std::size_t got = ReadSome(ahead_.data() + old, want);
        ahead_.resize(old + got);
        if (got == 0) ended_ = true;
    }
}

void TFileStream::DropAhead(std::size_t count) {
    aheadAt_ += count;
    streamAt_ += static_cast<std::int64_t>(count);
    if (aheadAt_ == ahead_.size()) {
        ahead_.clear();
        aheadAt_ = 0;
    }
}

std::int64_t TFileStream::StreamedSize() {
    ReadAhead(kMaxStreamedInput);
    return std::min(streamAt_ + static_cast<std::int64_t>(Ahead()), kMaxStreamedInput);
}

std::int64_t TFileStream::StreamedRemaining(std::int64_t limit) {
    ReadAhead(position_ + limit);
    if (streamAt_ < position_) return streamAt_ - position_; // the stream ended before the position
    return std::min<std::int64_t>(static_cast<std::int64_t>(Ahead()), limit);
}

void TFileStream::StreamedSetPosition(std::int64_t pos) {
    if (pos < 0) pos = 0;
    if (pos < position_) throw EReadError(kStreamReadError);
    position_ = pos;
    ReadAhead(position_);
}

void TFileStream::StreamedRead(std::uint8_t* data, std::size_t count) {
    ReadAhead(position_ + static_cast<std::int64_t>(count));
    if (streamAt_ != position_ || Ahead() < count) throw EReadError(kStreamReadError);
    if (count > 0) std::memcpy(data, ahead_.data() + aheadAt_, count);
    DropAhead(count);
    position_ += static_cast<std::int64_t>(count);
}

std::uint32_t WriteBytesInto(const std::string& path, std::int64_t offset, const ByteArray& bytes) {
    TFileStream file(path, FileMode::Rewrite);
    file.SetPosition(offset);
    file.WriteBuffer(bytes.data(), bytes.size());
    file.Commit();
    return file.OtherNames();
}

namespace {

std::mutex& ScratchFilesLock() {
    static std::mutex lock;
    return lock;
}

std::set<std::string>& ScratchFiles() {
    static std::set<std::string> files;
    return files;
}

} // namespace

void AddScratchFile(const std::string& path) {
    const std::lock_guard guard(ScratchFilesLock());
    ScratchFiles().insert(path);
}

void RemoveScratchFile(const std::string& path) {
    const std::lock_guard guard(ScratchFilesLock());
    ScratchFiles().erase(path);
}

bool IsScratchFile(const std::string& path) {
    const std::lock_guard guard(ScratchFilesLock());
    return ScratchFiles().count(path) != 0;
}

std::string FullPath(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    return Utf8FromPath(absolute.lexically_normal());
}

} // namespace velmor::frame
