#include "BlockEntries.h"

#include "block/BlockCodec.h"
#include "block/EntryErrors.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"

namespace velmor::web {

BlockEntries CheckBlockEntries(block::Kind kind, const std::string& offsetText, const std::string& sizeText,
                               std::int64_t fileSize) {
    BlockEntries entries;
    entries.offset = block::ConvertEntry(block::Entry::Offset, offsetText);
    entries.size = block::ConvertEntry(block::Entry::Size, sizeText);
    const std::int64_t window = block::ReadWindowLength(fileSize, entries.offset);
    if (window < 0) {
        throw block::EEntryRangeError(ErrorText(ErrorCode::RangeCheck), block::Entry::Offset, offsetText,
                                      {0, fileSize});
    }
    entries.window = static_cast<std::int32_t>(window);
    block::CheckUnpackedSize(kind, entries.size, sizeText);
    return entries;
}

} // namespace velmor::web
