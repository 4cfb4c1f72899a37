// The checks of a block's Offset and Size before it is unpacked, in the
// window's order and with the window's messages: the Offset's text first,
// then the Size's, then the Offset against the file, then the Size's range
// and a map's least size.
#pragma once

#include <cstdint>
#include <string>

#include "block/Kind.h"

namespace velmor::web {

struct BlockEntries {
    std::int32_t offset = 0;
    std::int32_t size = 0;
    // The bytes read from the Offset: at most the read window, none past the
    // end of the file.
    std::int32_t window = 0;
};

// Converts and checks the two texts for a file of fileSize bytes. Throws the
// block layer's entry refusals (EEntryConvertError, EEntryRangeError,
// EEntryLimitError).
BlockEntries CheckBlockEntries(block::Kind kind, const std::string& offsetText, const std::string& sizeText,
                               std::int64_t fileSize);

} // namespace velmor::web
