// Error classes of VELMOR RLE CODEC.
//
// Every failure of the program is an exception of this hierarchy. Each one
// carries its ErrorCode and the exact message that the front ends show (UTF-8
// in what()); the I/O error also carries the system's number. The front ends
// tell errors apart by their code, never by their text: velmor/ErrorTable.h
// gives each code its name, its fixed text, its English explanation and its
// status in the C interface.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace velmor {

// The overrun text of the bit streams. The reader raises it, the writer prints
// it (in Windows-1251) for every bit that does not fit into its array.
inline constexpr std::string_view kOverrunMessage = "Ошибка! Попытка записи вне границы массива.";

// What went wrong, whatever the words of the message. The first values are
// the statuses of the C interface (velmor.h), which they equal.
enum class ErrorCode : int {
    None = 0,          // no error (VELMOR_OK)
    Overrun,           // a packed block ends before everything is unpacked
    RangeCheck,        // a length or position out of its range
    MapFileTooShort,   // a map input shorter than its grid
    MapSizeTooSmall,   // a map's unpacked size below its grid
    DataInputTooLarge, // data too large for the 32-bit counts
    MapInputTooLarge,  // a map too large for the 32-bit counts
    BufferTooSmall,    // the C interface: the result does not fit
    NullPointer,       // the C interface: a buffer missing
    OutOfMemory,       // an allocation failed
    Internal,          // a fault of the program itself
    Overlap,           // the C interface: input and output overlap
    MapCodecLimit,     // the C interface: past the map codec's bit count
    NotANumber,        // a text that is not a valid number
    Limit,             // past another of the program's limits; the message says which
    TextOutput,        // a line could not be written to a text output
    StreamRead,        // a file could not be read
    StreamWrite,       // a file could not be written
    FileOpen,          // an existing file could not be opened
    FileCreate,        // a file could not be created or emptied
    System,            // a failure that the system describes
    Usage,             // a mistake in the command line
    Project,           // a project file or one of its blocks refused
    ProjectTable,      // a project file refused for one or more problems
    Patch,             // a change that a patch format cannot express
    Block,             // a project's block that cannot be read where the table puts it
    ReaderGone,        // the reader of the standard output went away
    Window,            // the window, its clipboard or a dialog failed
};

// Root of the hierarchy: an error with a code and a message text.
class Exception : public std::exception {
public:
    Exception(ErrorCode code, std::string message);
    // With the code's own text (velmor/ErrorTable.h), for a code that has one.
    explicit Exception(ErrorCode code);

    const char* what() const noexcept override;
    const std::string& Message() const noexcept;
    ErrorCode Code() const noexcept;

private:
    ErrorCode code_;
    std::string message_;
};

// A bit was requested beyond the end of a bit reader's array.
class EAccessViolation : public Exception {
public:
    EAccessViolation();
    explicit EAccessViolation(std::string message);
};

// Writing a line to a text output failed; ErrorCode() is 105 when the output
// was not open for writing, otherwise the system's error number.
class EInOutError : public Exception {
public:
    // (The member ErrorCode below is the system's number: inside this class
    // the enum is velmor::ErrorCode.)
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
    explicit EConvertError(std::string message);
};

// A length or position out of its range ("Range check error").
class ERangeError : public Exception {
public:
    ERangeError();
    explicit ERangeError(std::string message);
};

// A request beyond the program's own limits: a map shorter than its grid, an
// input too large for the 32-bit counts (each with its code and the code's
// text), or another limit (ErrorCode::Limit) that the message names.
class ELimitError : public Exception {
public:
    explicit ELimitError(ErrorCode code);
    explicit ELimitError(std::string message);
    ELimitError(ErrorCode code, std::string message);
};

// Base of the errors of file streams.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// Fewer bytes could be read than asked for ("Stream read error").
class EReadError : public EStreamError {
public:
    explicit EReadError(std::string message);
};

// Fewer bytes could be written than asked for ("Stream write error").
class EWriteError : public EStreamError {
public:
    explicit EWriteError(std::string message);

protected:
    EWriteError(ErrorCode code, std::string message);
};

// Base of the errors of opening or creating a file.
class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// An existing file could not be opened ("Cannot open file ...").
class EFOpenError : public EFileStreamError {
public:
    explicit EFOpenError(std::string message);
};

// A file could not be created or emptied ("Cannot create file ...").
class EFCreateError : public EFileStreamError {
public:
    explicit EFCreateError(std::string message);
};

} // namespace velmor
