// Error classes of VELMOR RLE CODEC.
//
// Every failure of the program is an exception of this hierarchy. Each one
// carries the exact message that the front ends show (UTF-8 in what()), and
// the I/O error also carries its numeric code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace velmor {

// The overrun text of the bit streams. The reader raises it, the writer prints
// it (in Windows-1251) for every bit that does not fit into its array.
inline constexpr std::string_view kOverrunMessage = "Ошибка! Попытка записи вне границы массива.";

// Root of the hierarchy: an error with a message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const char* what() const noexcept override;
    const std::string& Message() const noexcept;

private:
    std::string message_;
};

// A bit was requested beyond the end of a bit reader's array.
class EAccessViolation : public Exception {
public:
    using Exception::Exception;
};

// Writing a line to a text output failed; ErrorCode() is 105 when the output
// was not open for writing, otherwise the system's error number.
class EInOutError : public Exception {
public:
    // Message "I/O error <code>".
    explicit EInOutError(int code);
    EInOutError(int code, std::string message);

    int ErrorCode() const noexcept;

private:
    int code_;
};

// The error code of an output that is not open for writing.
inline constexpr int kFileNotOpenForOutput = 105;

// A text that is not a valid number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A length or position out of its range ("Range check error").
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A request beyond the program's own limits (a map shorter than its grid, an
// input too large for the 32-bit counts); the message says which.
class ELimitError : public Exception {
public:
    using Exception::Exception;
};

// Base of the errors of file streams.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// Fewer bytes could be read than asked for ("Stream read error").
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Fewer bytes could be written than asked for ("Stream write error").
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Base of the errors of opening or creating a file.
class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// An existing file could not be opened ("Cannot open file ...").
class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

// A file could not be created or emptied ("Cannot create file ...").
class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

} // namespace velmor
