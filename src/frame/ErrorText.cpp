#include "frame/ErrorText.h"

namespace velmor::frame {

std::string ShownErrorMessage(std::string_view message) {
    std::string shown(message);
    if (message.empty()) return shown;
    // The last byte of a multi-byte UTF-8 character is a continuation byte
    // (80-BF), and every character that it ends sorts after ".".
    const auto last = static_cast<unsigned char>(message.back());
    if (last > static_cast<unsigned char>('.')) shown += '.';
    return shown;
}

} // namespace velmor::frame
