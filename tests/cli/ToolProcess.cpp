#include "ToolProcess.h"

namespace velmor::testing {

std::string ToolErrorLine(const std::string& message) {
    const bool fullStop = !message.empty() && static_cast<unsigned char>(message.back()) > '.';
    return "velmor-rle: " + message + (fullStop ? "." : "") + kLineEnd;
}

} // namespace velmor::testing
