#include "BlockEntries.h"

#include <algorithm>

#include "frame/CommandFrame.h"
#include "frame/Entries.h"
#include "frame/EntryErrors.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"

namespace velmor::web {
namespace {

// The window's text for an entry out of range.
constexpr const char* kRangeCheckError = "Range check error";

std::int32_t Convert(frame::Entry entry, const std::string& text) {
    try {
        return frame::StrToInt(text);
    } catch (const EConvertError& error) {
        throw frame::EEntryConvertError(error, entry, text);
    }
}

frame::EntryRange SizeRange(Kind kind) {
    return {kind == Kind::Map ? static_cast<std::int64_t>(kMapBytes) : 0, frame::kMaxUnpackedSize};
}

} // namespace

BlockEntries CheckBlockEntries(Kind kind, const std::string& offsetText, const std::string& sizeText,
                               std::int64_t fileSize) {
    BlockEntries entries;
    entries.offset = Convert(frame::Entry::Offset, offsetText);
    entries.size = Convert(frame::Entry::Size, sizeText);

    const frame::EntryRange offsets{0, fileSize};
    if (entries.offset < 0 || entries.offset > fileSize) {
        throw frame::EEntryRangeError(kRangeCheckError, frame::Entry::Offset, offsetText, offsets);
    }
    entries.window =
        static_cast<std::int32_t>(std::min<std::int64_t>(fileSize - entries.offset, frame::kReadWindow));

    const frame::EntryRange sizes = SizeRange(kind);
    if (entries.size < 0 || entries.size > sizes.high) {
        throw frame::EEntryRangeError(kRangeCheckError, frame::Entry::Size, sizeText, sizes);
    }
    if (entries.size < sizes.low) {
        throw frame::EEntryLimitError(frame::kMapSizeTooSmallMessage, frame::Entry::Size, sizeText, sizes);
    }
    return entries;
}

void CheckUnpackedSize(Kind kind, std::int64_t size) {
    const frame::EntryRange sizes = SizeRange(kind);
    if (size < 0 || size > sizes.high) throw ERangeError(kRangeCheckError);
    if (size < sizes.low) throw ELimitError(frame::kMapSizeTooSmallMessage);
}

} // namespace velmor::web
