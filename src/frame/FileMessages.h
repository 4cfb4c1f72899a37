// The messages of the file errors, shared by the platform files.
#pragma once

#include <cstdint>
#include <string>

#include "velmor/ErrorTable.h"

namespace velmor::frame {

// The system's description of an error, without trailing blanks and full
// stops.
std::string TrimReason(std::string reason);

// "Cannot open file "<full path>". <reason>"
std::string OpenFailedMessage(const std::string& path, const std::string& reason);
// "Cannot create file "<full path>". <reason>"
std::string CreateFailedMessage(const std::string& path, const std::string& reason);

// "Stream write error in file "<full path>". <reason>": a write or a flush
// of the file failed (the disk is full, the file size limit is reached).
std::string WriteFailedMessage(const std::string& path, const std::string& reason);

// ""<full path>" has 2 other names (hard links), which keep the old bytes":
// a replaced file's other names (TFileStream::OtherNames) still lead to the
// old file.
std::string OtherNamesText(const std::string& path, std::uint32_t otherNames);

enum class FileMode;
// Throws EFCreateError with CreateFailedMessage for Create, otherwise
// EFOpenError with OpenFailedMessage.
[[noreturn]] void ThrowOpenFailure(FileMode mode, const std::string& path, const std::string& reason);

// Said on POSIX systems when another program (or this one) holds the file
// locked; Windows names its own description of the sharing violation.
inline constexpr const char* kFileInUseReason = "The file is in use by another program";
// Said when another program renamed a new file over the file while the stream
// waited for it, again and again, or after the stream had locked it.
inline constexpr const char* kFileReplacedReason = "Another program replaced the file meanwhile";
inline constexpr const char* kStreamReadError = ErrorText(ErrorCode::StreamRead);
inline constexpr const char* kStreamWriteError = ErrorText(ErrorCode::StreamWrite);

} // namespace velmor::frame
