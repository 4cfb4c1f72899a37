// Refusals of an entry's value: besides the message that the window shows,
// they tell which entry was refused, its text as typed, and (for a value out
// of range) the values that the entry may take, so that the command line can
// name its option and the allowed range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmor/Errors.h"

namespace velmor::block {

// The two entries of a decompress.
enum class Entry { Offset, Size };

// The values that an entry may take, both ends included.
struct EntryRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// What every entry refusal carries besides its message.
class EntryRefusal {
public:
    EntryRefusal(Entry entry, std::string text, std::optional<EntryRange> allowed);
    virtual ~EntryRefusal();
    EntryRefusal(const EntryRefusal&) = default;
    EntryRefusal& operator=(const EntryRefusal&) = default;

    Entry RefusedEntry() const noexcept { return entry_; }
    const std::string& EntryText() const noexcept { return text_; }
    const std::optional<EntryRange>& Allowed() const noexcept { return allowed_; }

private:
    Entry entry_;
    std::string text_;
    std::optional<EntryRange> allowed_;
};

// An entry text that is not a number ("'<text>' is not a valid integer value").
class EEntryConvertError : public EConvertError, public EntryRefusal {
public:
    EEntryConvertError(const EConvertError& error, Entry entry, std::string text);
};

// An entry's number outside the range that the command can work with
// ("Range check error").
class EEntryRangeError : public ERangeError, public EntryRefusal {
public:
    EEntryRangeError(std::string message, Entry entry, std::string text, EntryRange allowed);
};

// An entry's number below the program's own limit (a map's Size below its
// grid); the code says which, its text is the message.
class EEntryLimitError : public ELimitError, public EntryRefusal {
public:
    EEntryLimitError(ErrorCode code, Entry entry, std::string text, EntryRange allowed);
};

// An entry's text as a number (velmor/NumberText.h); a text that is not one
// is refused with EEntryConvertError, which names the entry.
std::int32_t ConvertEntry(Entry entry, const std::string& text);

// The entry refusal that error is, or nullptr.
const EntryRefusal* AsEntryRefusal(const std::exception& error) noexcept;

} // namespace velmor::block
