#include "cli/ErrorText.h"

namespace velmor::cli {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Bytes compare as unsigned: every byte of a multi-byte UTF-8 character
    // lies above ".", as the character itself does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

} // namespace velmor::cli
