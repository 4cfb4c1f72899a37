// Standard input and output as files for the command frame, which reads and
// writes named files only: standard input is first saved to a temporary file,
// and an output for standard output is written to a temporary file that is
// then copied out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "velmor/ByteArray.h"

namespace velmor::cli {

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

// The files that stand in for standard input and output during one run; "-"
// names the standard stream, any other name is the file itself.
class StdStreamFiles {
public:
    // The file for the frame to read: input itself, or a temporary file into
    // which standard input has been saved.
    std::string InputPath(const std::string& input);
    // The file for the frame to write: output itself, or a temporary file
    // (not yet created) that CopyOutToStandardOutput copies out.
    std::string OutputPath(const std::string& output);
    // Copies what the frame wrote for standard output, if anything, to it.
    void CopyOutToStandardOutput() const;

private:
    TempFolder& Folder();

    std::optional<TempFolder> folder_;
    std::optional<std::string> stdoutFile_;
};

// Saves everything that standard input holds to the new file path. Throws
// EReadError or EWriteError when a transfer fails.
void SpoolStandardInput(const std::string& path);

// Copies the file path to standard output and flushes it. A missing file
// copies nothing. Throws EReadError or EWriteError when a transfer fails.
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

// PutText that throws EWriteError when the stream does not take it all.
void WriteText(std::FILE* stream, const std::string& text);

// The whole content of the file path; throws EFOpenError or EReadError.
ByteArray ReadWholeFile(const std::string& path);

} // namespace velmor::cli
