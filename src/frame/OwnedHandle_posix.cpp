#include <unistd.h>

#include "frame/OwnedHandle.h"

namespace velmor::frame {

void OwnedHandle::Close() noexcept {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

} // namespace velmor::frame
