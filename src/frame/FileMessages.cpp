#include "frame/FileMessages.h"

#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::frame {

std::string TrimReason(std::string reason) {
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.' || reason.back() == '\r' ||
                               reason.back() == '\n' || reason.back() == '\t')) {
        reason.pop_back();
    }
    return reason;
}

std::string OtherNamesText(const std::string& path, std::uint32_t otherNames) {
    // Appended: GCC 12 at -O3 warns falsely (restrict) on a literal put
    // before a temporary string.
    std::string text = "\"";
    text += FullPath(path);
    return text + "\" has " + std::to_string(otherNames) + (otherNames == 1 ? " other name" : " other names") +
           " (hard links), which keep the old bytes";
}

std::string OpenFailedMessage(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + FullPath(path) + "\". " + TrimReason(reason);
}

std::string CreateFailedMessage(const std::string& path, const std::string& reason) {
    return "Cannot create file \"" + FullPath(path) + "\". " + TrimReason(reason);
}

std::string WriteFailedMessage(const std::string& path, const std::string& reason) {
    return std::string(kStreamWriteError) + " in file \"" + FullPath(path) + "\". " + TrimReason(reason);
}

void ThrowOpenFailure(FileMode mode, const std::string& path, const std::string& reason) {
    if (mode == FileMode::Create) throw EFCreateError(CreateFailedMessage(path, reason));
    throw EFOpenError(OpenFailedMessage(path, reason));
}

} // namespace velmor::frame
