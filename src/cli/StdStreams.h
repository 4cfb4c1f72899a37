// Standard input and output as files for the command frame, which reads and
// writes named files only: standard input is first saved to a scratch file,
// and an output for standard output is written to a scratch file that is then
// copied out. No scratch file outlives the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "velmor/ByteArray.h"
#include "velmor/Errors.h"

namespace velmor::cli {

// A write to a pipe whose reader has gone (velmor-rle ... - | head -c 1): the
// tool then ends quietly with kReaderGoneExitCode, as a filter does. On POSIX
// systems the signal SIGPIPE ends the tool before the write returns.
class EReaderGone : public EWriteError {
public:
    EReaderGone();
};

// The status with which a POSIX shell reports a program ended by SIGPIPE
// (128 + 13); on Windows the tool exits with it.
inline constexpr int kReaderGoneExitCode = 141;

// A folder of its own in the system's temporary folder (only the user may
// enter it), removed with everything in it when the object goes.
class TempFolder {
public:
    // Throws EFCreateError when no folder can be made.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a file named name inside the folder (not created).
    std::string FilePath(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// A scratch file that no other program sees and that goes with the process
// however it ends: on Linux an unnamed file in the temporary folder, which
// the frame opens through /proc/self/fd; on Windows a temporary file in the
// temporary folder, held open by a handle that deletes it on close (the
// frame writes a file marked temporary in place); on other POSIX systems a
// file in a TempFolder. Each system's part is in StdStreams_posix.cpp or
// StdStreams_win.cpp.
class ScratchFile {
public:
    // Throws EFCreateError when no file can be made.
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The name by which the frame opens the file.
    const std::string& Path() const noexcept { return path_; }
    // What the file holds; throws EReadError.
    ByteArray ReadAll() const;
    // Copies what the file holds to stream and flushes it; throws EReadError
    // or EWriteError (EReaderGone when stream's reader has gone).
    void CopyTo(std::FILE* stream) const;
    // Saves everything that stream holds into the file; throws EReadError or
    // EWriteError.
    void Fill(std::FILE* stream);

private:
    std::string path_;
    std::intptr_t handle_ = -1;
    std::optional<TempFolder> folder_;
};

// The files that stand in for standard input and output during one run; "-"
// names the standard stream, any other name is the file itself.
class StdStreamFiles {
public:
    // The file for the frame to read: input itself, or a scratch file into
    // which standard input has been saved (once, so that a command may read
    // it more than once).
    std::string InputPath(const std::string& input);
    // The file for the frame to write: output itself, or a scratch file that
    // CopyOutToStandardOutput copies out.
    std::string OutputPath(const std::string& output);
    // Copies what the frame wrote for standard output, if anything, to it.
    void CopyOutToStandardOutput() const;

private:
    std::optional<ScratchFile> stdinFile_;
    std::optional<ScratchFile> stdoutFile_;
};

// Saves everything that standard input holds to the new file path. Throws
// EReadError or EWriteError when a transfer fails.
void SpoolStandardInput(const std::string& path);

// Copies the file path to standard output and flushes it. A missing file
// copies nothing. Throws EReadError or EWriteError (EReaderGone when the
// reader of standard output has gone) when a transfer fails.
void CopyToStandardOutput(const std::string& path);

// Standard input, output and error carry bytes unchanged (on Windows they
// start in text mode, which would turn a CR LF of the report into CR CR LF).
// Called once at start; text then goes out through WriteText.
void UseBinaryStandardStreams();

// text with every line ending in CR LF on Windows (an LF gets a CR before it
// unless it has one) and unchanged elsewhere: the report's first line ends in
// CR LF everywhere, so on Windows each line ends in exactly one CR LF.
std::string WithPlatformLineEnds(const std::string& text);

// Writes text to stream with the platform's line ends and flushes it; to a
// Windows console as characters, elsewhere as UTF-8 bytes. False when the
// stream does not take it all.
bool PutText(std::FILE* stream, const std::string& text);

// PutText that throws EWriteError when the stream does not take it all
// (EReaderGone when its reader has gone).
void WriteText(std::FILE* stream, const std::string& text);

// The whole content of the file path; throws EFOpenError or EReadError.
ByteArray ReadWholeFile(const std::string& path);

} // namespace velmor::cli
