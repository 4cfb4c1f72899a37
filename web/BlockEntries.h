// The checks of a block's Offset and Size before it is unpacked, in the
// window's order and with the window's messages: the Offset's text first,
// then the Size's, then the Offset against the file, then the Size's range
// and a map's least size.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::web {

enum class Kind { Data = 0, Map = 1 };

struct BlockEntries {
    std::int32_t offset = 0;
    std::int32_t size = 0;
    // The bytes read from the Offset: at most the read window, none past the
    // end of the file.
    std::int32_t window = 0;
};

// Converts and checks the two texts for a file of fileSize bytes. Throws the
// frame's entry refusals (EEntryConvertError, EEntryRangeError,
// EEntryLimitError).
BlockEntries CheckBlockEntries(Kind kind, const std::string& offsetText, const std::string& sizeText,
                               std::int64_t fileSize);

// Checks an unpacked size given as a number (the module's decompress calls)
// as the window checks its Size.
void CheckUnpackedSize(Kind kind, std::int64_t size);

} // namespace velmor::web
