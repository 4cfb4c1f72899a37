// What the standard streams' common part (StdStreams.cpp) and each system's
// part (StdStreams_posix.cpp, StdStreams_win.cpp) give each other.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace velmor::cli::detail {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The common part.

// Moves everything from from to to and flushes to; throws EReadError, or
// WriteBytes's errors.
void Transfer(std::FILE* from, std::FILE* to);

// Copies the file path to stream and flushes it; a missing file copies
// nothing. Throws EFOpenError, EReadError, or WriteBytes's errors.
void CopyFileTo(const std::string& path, std::FILE* stream);

// Each system's part.

// Makes stream carry bytes unchanged (Windows starts standard streams in text
// mode).
void SetBinary(std::FILE* stream);

// Opens the file of the UTF-8 name path as std::fopen does.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Writes text to stream as characters when stream is a console that takes
// them so (whatever its code page); nothing when stream is not such a console
// (a file or a pipe, which receive the UTF-8 bytes), otherwise whether the
// console took all of it.
std::optional<bool> WriteToConsole(std::FILE* stream, const std::string& text);

// Writes size bytes of data to stream (binary) and flushes it. Throws
// EReaderGone when stream is a pipe whose reader has closed its end,
// EWriteError on any other failure.
void WriteBytes(std::FILE* stream, const void* data, std::size_t size);

} // namespace velmor::cli::detail
