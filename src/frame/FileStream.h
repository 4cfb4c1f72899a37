// File streams in the three modes that the commands use. Other programs are
// kept from writing to an input, and from reading or writing an output, while
// the stream is open (on POSIX systems through flock(2) locks, which
// cooperating programs and this program itself honour).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor::frame {

enum class FileMode {
    Input,     // read; others may read, not write; the file must exist
    Create,    // read and write, exclusive; created, or emptied when present
    OpenWrite, // write, exclusive; the file must exist; position at its start
};

class TFileStream {
public:
    // Opens path in mode. Throws EFOpenError "Cannot open file "<full path>".
    // <reason>" (Input, OpenWrite) or EFCreateError "Cannot create file ..."
    // (Create).
    TFileStream(const std::string& path, FileMode mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The file's length in bytes; the position does not change.
    std::int64_t Size() const;
    // Moves to pos; a negative pos leaves the position at the first byte.
    void SetPosition(std::int64_t pos);
    void SeekToEnd();
    // Reads exactly count bytes or throws EReadError "Stream read error".
    void ReadBuffer(std::uint8_t* data, std::size_t count);
    // Writes exactly count bytes or throws EWriteError "Stream write error".
    void WriteBuffer(const std::uint8_t* data, std::size_t count);

    const std::string& FileName() const noexcept { return path_; }

private:
    std::string path_;
    std::intptr_t handle_;
};

// True when a file (not a folder) of that name exists.
bool FileExists(const std::string& path);

// The absolute, normalised form of path, as the file messages show it.
std::string FullPath(const std::string& path);

} // namespace velmor::frame
