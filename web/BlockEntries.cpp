#include "BlockEntries.h"

#include <limits>

#include "frame/BlockCodec.h"
#include "frame/Entries.h"
#include "frame/EntryErrors.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"

namespace velmor::web {
namespace {

std::int32_t Convert(frame::Entry entry, const std::string& text) {
    try {
        return frame::StrToInt(text);
    } catch (const EConvertError& error) {
        throw frame::EEntryConvertError(error, entry, text);
    }
}

frame::Group GroupOf(Kind kind) { return kind == Kind::Map ? frame::Group::Map : frame::Group::Data; }

} // namespace

BlockEntries CheckBlockEntries(Kind kind, const std::string& offsetText, const std::string& sizeText,
                               std::int64_t fileSize) {
    BlockEntries entries;
    entries.offset = Convert(frame::Entry::Offset, offsetText);
    entries.size = Convert(frame::Entry::Size, sizeText);
    const std::int64_t window = frame::ReadWindowLength(fileSize, entries.offset);
    if (window < 0) {
        throw frame::EEntryRangeError(ErrorText(ErrorCode::RangeCheck), frame::Entry::Offset, offsetText, {0, fileSize});
    }
    entries.window = static_cast<std::int32_t>(window);
    frame::CheckUnpackedSize(GroupOf(kind), entries.size, sizeText);
    return entries;
}

void CheckUnpackedSize(Kind kind, std::int64_t size) {
    // A number beyond 32 bits is out of range as any other above 65,535.
    const auto clamped = static_cast<std::int32_t>(size < 0 ? -1
                                                   : size > std::numeric_limits<std::int32_t>::max()
                                                       ? std::numeric_limits<std::int32_t>::max()
                                                       : size);
    frame::CheckUnpackedSize(GroupOf(kind), clamped, std::to_string(size));
}

} // namespace velmor::web
