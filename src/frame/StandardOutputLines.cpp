#include "frame/StandardOutputLines.h"

#include <cerrno>
#include <cstdio>

#include "velmor/Errors.h"

namespace velmor::frame {

int StandardOutputLines::WriteAndFlush(std::string_view bytes) {
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    const bool flushed = std::fflush(stdout) == 0;
    if (written == bytes.size() && flushed) return 0;
    const int error = errno;
    std::clearerr(stdout);
    // A descriptor that is closed or open only for reading is an output
    // that is not open for writing.
    if (error == EBADF || error == 0) return kFileNotOpenForOutput;
    return error;
}

LineOutput& StandardOutput() {
    static StandardOutputLines output;
    return output;
}

} // namespace velmor::frame
