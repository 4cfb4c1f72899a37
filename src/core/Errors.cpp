#include "velmor/Errors.h"

#include <utility>

#include "velmor/ErrorTable.h"

namespace velmor {

Exception::Exception(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

Exception::Exception(ErrorCode code) : Exception(code, ErrorText(code) != nullptr ? ErrorText(code) : "") {}

const char* Exception::what() const noexcept { return message_.c_str(); }

const std::string& Exception::Message() const noexcept { return message_; }

ErrorCode Exception::Code() const noexcept { return code_; }

EAccessViolation::EAccessViolation() : Exception(ErrorCode::Overrun) {}

EAccessViolation::EAccessViolation(std::string message) : Exception(ErrorCode::Overrun, std::move(message)) {}

EInOutError::EInOutError(int code) : EInOutError(code, "I/O error " + std::to_string(code)) {}

EInOutError::EInOutError(int code, std::string message)
    : Exception(velmor::ErrorCode::TextOutput, std::move(message)), code_(code) {}

int EInOutError::ErrorCode() const noexcept { return code_; }

EConvertError::EConvertError(std::string message) : Exception(ErrorCode::NotANumber, std::move(message)) {}

ERangeError::ERangeError() : Exception(ErrorCode::RangeCheck) {}

ERangeError::ERangeError(std::string message) : Exception(ErrorCode::RangeCheck, std::move(message)) {}

ELimitError::ELimitError(ErrorCode code) : Exception(code) {}

ELimitError::ELimitError(std::string message) : Exception(ErrorCode::Limit, std::move(message)) {}

ELimitError::ELimitError(ErrorCode code, std::string message) : Exception(code, std::move(message)) {}

EReadError::EReadError(std::string message) : EStreamError(ErrorCode::StreamRead, std::move(message)) {}

EWriteError::EWriteError(std::string message) : EStreamError(ErrorCode::StreamWrite, std::move(message)) {}

EWriteError::EWriteError(ErrorCode code, std::string message) : EStreamError(code, std::move(message)) {}

EFOpenError::EFOpenError(std::string message) : EFileStreamError(ErrorCode::FileOpen, std::move(message)) {}

EFCreateError::EFCreateError(std::string message)
    : EFileStreamError(ErrorCode::FileCreate, std::move(message)) {}

} // namespace velmor
