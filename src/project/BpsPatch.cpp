#include "project/BpsPatch.h"

#include "project/PatchError.h"

namespace velmor::project {

// Written in the patch writers' branch; until then a patch is refused.
ByteArray WriteBpsPatch(std::span<const std::uint8_t>, std::span<const std::uint8_t>, std::string_view) {
    throw EPatchError("BPS patches are not available yet");
}

} // namespace velmor::project
