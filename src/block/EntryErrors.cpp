/*
 * Ties an entry's details to the library's exceptions by double inheritance, so one thrown object
 * can be caught by its message class or examined as an EntryRefusal.
 */
#include "block/EntryErrors.h"

#include <utility>

#include "velmor/NumberText.h"

namespace velmor::block {

EntryRefusal::EntryRefusal(Entry entry, std::string text, std::optional<EntryRange> allowed)
    : entry_(entry), text_(std::move(text)), allowed_(allowed) {}

EntryRefusal::~EntryRefusal() = default;

// Copies the caught error as its base, and passes no range, since the text gave no number to
// compare with one.
EEntryConvertError::EEntryConvertError(const EConvertError& error, Entry entry, std::string text)
    : EConvertError(error), EntryRefusal(entry, std::move(text), std::nullopt) {}

EEntryRangeError::EEntryRangeError(std::string message, Entry entry, std::string text, EntryRange allowed)
    : ERangeError(std::move(message)), EntryRefusal(entry, std::move(text), allowed) {}

EEntryLimitError::EEntryLimitError(ErrorCode code, Entry entry, std::string text, EntryRange allowed)
    : ELimitError(code), EntryRefusal(entry, std::move(text), allowed) {}

std::int32_t ConvertEntry(Entry entry, const std::string& text) {
    try {
        return StrToInt(text);
    } catch (const EConvertError& error) {
        throw EEntryConvertError(error, entry, text);
    }
}

// A cross-cast, since EntryRefusal does not derive from std::exception; the pointer is valid only
// while error lives.
const EntryRefusal* AsEntryRefusal(const std::exception& error) noexcept {
    return dynamic_cast<const EntryRefusal*>(&error);
}

} // namespace velmor::block
