#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <system_error>

#include "cli/Descriptors.h"

namespace velmor::cli {

namespace {

// The descriptors the process holds: those /proc/self/fd (or /dev/fd) lists,
// less the one that the listing itself holds.
std::size_t DescriptorsHeld() {
    for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
        std::error_code error;
        std::size_t count = 0;
        for (std::filesystem::directory_iterator it(listing, error), end; !error && it != end;
             it.increment(error))
            ++count;
        if (!error && count > 0) return count - 1;
    }
    return 64; // cannot be told: a generous guess
}

} // namespace

std::size_t DescriptorsLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > std::numeric_limits<std::size_t>::max() / 2) {
        return std::numeric_limits<std::size_t>::max() / 2;
    }
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t held = DescriptorsHeld();
    return allowed > held ? allowed - held : 0;
}

} // namespace velmor::cli
