#include "velmor/Errors.h"

#include <utility>

namespace velmor {

Exception::Exception(std::string message) : message_(std::move(message)) {}

const char* Exception::what() const noexcept { return message_.c_str(); }

const std::string& Exception::Message() const noexcept { return message_; }

EInOutError::EInOutError(int code) : EInOutError(code, "I/O error " + std::to_string(code)) {}

EInOutError::EInOutError(int code, std::string message) : Exception(std::move(message)), code_(code) {}

int EInOutError::ErrorCode() const noexcept { return code_; }

} // namespace velmor
