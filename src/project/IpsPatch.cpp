#include "project/IpsPatch.h"

#include "project/PatchError.h"

namespace velmor::project {

// Written in the patch writers' branch; until then a patch is refused.
ByteArray WriteIpsPatch(std::span<const std::uint8_t>, std::span<const std::uint8_t>) {
    throw EPatchError("IPS patches are not available yet");
}

} // namespace velmor::project
