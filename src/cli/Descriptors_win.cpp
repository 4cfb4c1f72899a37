#include <cstddef>
#include <limits>

#include "cli/Descriptors.h"

namespace velmor::cli {

// Windows handles have no per-process limit of this kind.
std::size_t DescriptorsLeft() { return std::numeric_limits<std::size_t>::max() / 2; }

} // namespace velmor::cli
