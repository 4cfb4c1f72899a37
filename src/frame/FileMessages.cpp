#include "frame/FileMessages.h"

#include "frame/FileStream.h"

namespace velmor::frame {

std::string TrimReason(std::string reason) {
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.' || reason.back() == '\r' ||
                               reason.back() == '\n' || reason.back() == '\t')) {
        reason.pop_back();
    }
    return reason;
}

std::string OpenFailedMessage(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + FullPath(path) + "\". " + TrimReason(reason);
}

std::string CreateFailedMessage(const std::string& path, const std::string& reason) {
    return "Cannot create file \"" + FullPath(path) + "\". " + TrimReason(reason);
}

} // namespace velmor::frame
