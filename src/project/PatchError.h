// The error of the patch writers: a change that the patch format cannot
// express. The message says what and why.
#pragma once

#include <string>
#include <utility>

#include "velmor/Errors.h"

namespace velmor::project {

class EPatchError : public Exception {
public:
    explicit EPatchError(std::string message) : Exception(ErrorCode::Patch, std::move(message)) {}
};

} // namespace velmor::project
