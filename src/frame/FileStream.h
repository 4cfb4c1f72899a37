// File streams in the modes that the commands use. Other programs are kept
// from writing to an input, and from reading or writing an output, while the
// stream is open (on POSIX systems through flock(2) locks, which cooperating
// programs and this program itself honour).
//
// An output changes the file only when Commit() is called: a stream closed
// without it, as when a command fails or the process is killed, leaves the
// file as it was.
//  - Create and Rewrite write a new file next to the file (in the same
//    folder), flush it to the disk and give it the file's name in one step,
//    so that the file holds either all of its old bytes or all of its new
//    ones, and a new file has no name before its content is whole. The copy
//    of an existing file takes its owner, group, permissions and extended
//    attributes (ACL included; on Windows ReplaceFileW keeps its attributes
//    and security); where it cannot, or no new file may be made in the
//    folder, the file is refused before anything changes, never written in
//    place. A symbolic link keeps pointing to the replaced file, while a hard
//    link to the old file keeps the old bytes. A device, a pipe or a file
//    that has no name (the program's own scratch files) is written in place.
//  - OpenWrite is for appending: a stream closed without Commit cuts the file
//    back to the length that it had when it was opened.
// A file that another program renamed a new file over between the open and
// the lock is opened again, so that no update of the other program is lost.
//
// An input that is not a regular file (a pipe, a FIFO, a terminal, a
// character device) is read to its end, not trusted for its size; it can only
// move forward, and a move forward reads the bytes that it skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/OwnedHandle.h"
#include "velmor/ByteArray.h"

namespace velmor::frame {

enum class FileMode {
    Input,     // read; others may read, not write; the file must exist
    Create,    // read and write, exclusive; a new file, or replaces an existing one on Commit
    OpenWrite, // write, exclusive; the file must exist; position at its start
    Rewrite,   // read and write, exclusive; the file must exist; starts as a copy of its content,
               // which replaces the file on Commit
};

// Size() of an input that is not a regular file stops counting here: one byte
// more than a signed 32-bit count holds.
inline constexpr std::int64_t kMaxStreamedInput = 0x8000'0000LL;

class TFileStream {
public:
    // Opens path in mode. Throws EFOpenError "Cannot open file "<full path>".
    // <reason>" (Input, OpenWrite, Rewrite) or EFCreateError "Cannot create
    // file ..." (Create).
    TFileStream(const std::string& path, FileMode mode);
    // An output (Create or Rewrite) that never follows a symbolic link at its
    // name: a link there is refused ("It is a symbolic link, which this
    // output does not follow"). path may reach its folder through a
    // descriptor that the caller holds (/proc/self/fd/N/NAME, see
    // cli/ProjectPaths.h); the messages and FileName() give shown.
    struct NoLinkAtName {
        std::string shown;
    };
    TFileStream(const std::string& path, FileMode mode, NoLinkAtName place);
    // Closes the stream; an output that was not committed leaves the file as
    // it was (a file that Create would have made does not appear).
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The file's length in bytes; the position does not change. An input that
    // is not a regular file is read to its end for it (at most
    // kMaxStreamedInput bytes are counted).
    std::int64_t Size();
    // The bytes between the position and the end, but at most limit; negative
    // when the position lies past the end. An input that is not a regular
    // file is read no further than limit bytes for it.
    std::int64_t Remaining(std::int64_t limit);
    // Moves to pos; a negative pos leaves the position at the first byte. An
    // input that is not a regular file moves forward only (EReadError
    // otherwise).
    void SetPosition(std::int64_t pos);
    void SeekToEnd();
    // Reads exactly count bytes or throws EReadError "Stream read error".
    void ReadBuffer(std::uint8_t* data, std::size_t count);
    // Writes exactly count bytes or throws EWriteError "Stream write error".
    void WriteBuffer(const std::uint8_t* data, std::size_t count);

    // Copies count bytes of source (an input of a regular file), from offset
    // on, to this output at its position, and moves past them: inside the
    // file system where the system can (copy_file_range on Linux; a hole
    // stays a hole), never the whole stretch through memory. The source's
    // position moves. Throws EReadError, or EWriteError naming the file.
    void CopyFrom(TFileStream& source, std::int64_t offset, std::int64_t count);
    // Makes this output, still empty, a copy of the whole of source that
    // shares its blocks (a reflink: FICLONE), with the position at its end.
    // False where the file system cannot, with nothing written.
    bool CloneFrom(TFileStream& source);
    // The length of the hole (bytes the file system knows to be zero, not
    // stored) of a regular file from pos on: 0 at data, or where the system
    // tells no holes. The position moves.
    std::int64_t HoleAt(std::int64_t pos);

    // Makes what was written the file's content, flushed to the disk. Throws
    // EWriteError "Stream write error" when the flush fails, or EFCreateError
    // (Create) / EFOpenError (Rewrite) when the file cannot be replaced; the
    // file then keeps its old content.
    void Commit();

    // The commit of many outputs with one flush of the disk: each written,
    // then FlushFileSystem() of one of them (syncfs on Linux: everything
    // written to the file system that holds it; elsewhere, only this stream's
    // content and folder), CommitFlushed() of each, which gives it its name
    // without a flush, and FlushFileSystem() again for the names. Windows
    // flushes each file as Commit does.
    // True when the whole file system was flushed, false when only this
    // stream was (then each is flushed so).
    bool FlushFileSystem();
    void CommitFlushed();

    const std::string& FileName() const noexcept { return shown_; }

    // Create and Rewrite of an existing file: the number of other names (hard
    // links) of the file that a commit replaces, which keep its old bytes.
    std::uint32_t OtherNames() const noexcept { return otherNames_; }

    // True when path names the regular file that this stream reads or
    // replaces (the same device and inode, or on Windows the same volume and
    // file index).
    bool IsSameFile(const std::string& path) const;

private:
    // Each system's open, called by the constructor: a failure throws, what
    // it opened closes, and what an output left is discarded.
    void Open();
    // POSIX: an output that names the descriptor fd of this process. True
    // when the stream writes through it, false when fd leads to no regular
    // file (the name is then opened as any other); throws when it is refused.
    bool OpenDescriptor(int fd);
    // Each system's part of the loops that both share: up to count bytes
    // read, 0 at the end of the file (EReadError); some of count bytes
    // written, never 0 (EWriteError); the position and the length of the file
    // and a move (EReadError).
    std::size_t ReadSome(std::uint8_t* data, std::size_t count);
    std::size_t WriteSome(const std::uint8_t* data, std::size_t count);
    std::int64_t Tell();
    std::int64_t FileLength();
    void Seek(std::int64_t pos);
    // An input that is not a regular file: reads ahead until the bytes read
    // reach the stream offset upTo, or the end.
    void ReadAhead(std::int64_t upTo);
    std::size_t Ahead() const noexcept { return ahead_.size() - aheadAt_; }
    void DropAhead(std::size_t count);
    std::int64_t StreamedSize();
    std::int64_t StreamedRemaining(std::int64_t limit);
    void StreamedSetPosition(std::int64_t pos);
    void StreamedRead(std::uint8_t* data, std::size_t count);
    // Removes what an uncommitted output left (each system's).
    void DiscardOutput() noexcept;
    // POSIX: Commit, with the file's flush and its folder's, or without.
    void CommitOutput(bool flush);

    std::string path_;  // the name opened
    std::string shown_; // the name that the messages give
    bool followLink_ = true;
    FileMode mode_;
    OwnedHandle handle_;         // what is read and written
    OwnedHandle lockHandle_;     // Create, Rewrite: the file to replace, locked; or none
    std::string target_;         // the file that a commit replaces (a link's target)
    OwnedHandle folderHandle_;   // POSIX: the target's folder, synced after the rename
    std::string tempPath_;       // the named copy, when the system has no unnamed files
    bool createdTarget_ = false; // Create makes a new file
    bool committed_ = false;
    std::uint32_t otherNames_ = 0;
    std::int64_t rollbackLength_ = -1; // OpenWrite: the length to cut back to

    // An input that is not a regular file: the bytes read ahead, from stream
    // offset streamAt_ on, and the position asked for.
    bool streamed_ = false;
    bool ended_ = false;
    ByteArray ahead_;
    std::size_t aheadAt_ = 0;
    std::int64_t streamAt_ = 0;
    std::int64_t position_ = 0;
};

// Puts bytes into the file path from offset on, whole or not at all: the rest
// of the file keeps its bytes, and the file grows when they reach past its
// end. Returns the number of the file's other names (hard links), which
// keep the old bytes. Throws as TFileStream in Rewrite mode does.
std::uint32_t WriteBytesInto(const std::string& path, std::int64_t offset, const ByteArray& bytes);

// The program's own scratch files (the command line's stand-ins for standard
// input and output, which delete themselves when closed) are written where
// they are, never replaced by a new copy, which would outlive them. Each is
// named here for as long as it exists.
void AddScratchFile(const std::string& path);
void RemoveScratchFile(const std::string& path);
bool IsScratchFile(const std::string& path);

// True when a file (not a folder) of that name exists.
bool FileExists(const std::string& path);

// The absolute, normalised form of path, as the file messages show it.
std::string FullPath(const std::string& path);

} // namespace velmor::frame
