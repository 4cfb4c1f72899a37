/*
 * Turns a caught exception into a code and a message by testing its run-time type, and separately
 * applies the full-stop rule, which FailureMessage leaves to its caller.
 */
#include "block/ErrorText.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"

namespace velmor::block {

std::string ShownErrorMessage(std::string_view message) {
    std::string shown(message);
    if (message.empty()) return shown;
    // The last byte of a multi-byte UTF-8 character is a continuation byte
    // (80-BF), and every character that it ends sorts after ".".
    const auto last = static_cast<unsigned char>(message.back());
    // Compared unsigned: where char is signed, a final byte such as 82 would be negative and get
    // no stop.
    if (last > static_cast<unsigned char>('.')) shown += '.';
    return shown;
}

ErrorCode FailureCode(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Code();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
        dynamic_cast<const std::length_error*>(&error) != nullptr) {
        return ErrorCode::OutOfMemory;
    }
    if (dynamic_cast<const std::system_error*>(&error) != nullptr) return ErrorCode::System;
    return ErrorCode::Internal;
}

std::string FailureMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
    // Takes the error code's description, because what() may also hold text added by the thrower.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
    // Own and system errors have returned by now, so the code here is OutOfMemory or Internal.
    return ErrorText(FailureCode(error));
}

} // namespace velmor::block
