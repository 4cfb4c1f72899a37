// The error of the patch writers: a change that the patch format cannot
// express. The message says what and why.
#pragma once

#include "velmor/Errors.h"

namespace velmor::project {

class EPatchError : public Exception {
public:
    using Exception::Exception;
};

} // namespace velmor::project
