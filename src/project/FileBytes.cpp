#include "project/FileBytes.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::project {

void MemoryBytes::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset > Length() || static_cast<std::int64_t>(out.size()) > Length() - offset)
        throw std::out_of_range("MemoryBytes: a read past the end");
    const auto first = bytes_.begin() + offset;
    std::copy(first, first + static_cast<std::ptrdiff_t>(out.size()), out.begin());
}

} // namespace velmor::project
