#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "frame/StandardOutputLines.h"

namespace velmor::frame {

// The line holds its own CR LF: it goes out as it is, not through the text
// mode's LF translation, and the stream keeps its mode after.
int StandardOutputLines::Write(std::string_view bytes) {
    std::fflush(stdout);
    const int previousMode = _setmode(_fileno(stdout), _O_BINARY);
    const int result = WriteAndFlush(bytes);
    if (previousMode != -1) _setmode(_fileno(stdout), previousMode);
    return result;
}

} // namespace velmor::frame
