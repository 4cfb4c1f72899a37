#include "cli/FailureText.h"

#include <cstdint>
#include <limits>

#include "block/EntryErrors.h"
#include "block/ErrorText.h"
#include "velmor/ErrorTable.h"

namespace velmor::cli {

namespace {

const char* OptionOf(block::Entry entry) { return entry == block::Entry::Offset ? "--offset" : "--size"; }

} // namespace

std::string FailureText(const std::exception& error) {
    const std::string message = block::FailureMessage(error);
    const block::EntryRefusal* refusal = block::AsEntryRefusal(error);

    std::string text;
    if (refusal != nullptr) {
        text = OptionOf(refusal->RefusedEntry());
        // A conversion message quotes the text itself.
        if (refusal->Allowed()) text += " " + refusal->EntryText();
        text += ": ";
    }
    text += block::ShownErrorMessage(message);
    // The program's own messages are Russian; their explanations say the
    // same in English.
    if (const char* english = ErrorEntryOf(block::FailureCode(error)).explanation) {
        text += std::string(" (") + english + ")";
    }
    if (refusal != nullptr && refusal->Allowed()) {
        const block::EntryRange& range = *refusal->Allowed();
        text += " Allowed range: " + std::to_string(range.low) + " to " + std::to_string(range.high);
        if (refusal->RefusedEntry() != block::Entry::Offset) {
            text += ".";
        } else if (range.high == std::numeric_limits<std::int32_t>::max()) {
            // A file of 2 GiB and more: the Offset cannot reach its end.
            text += ", the largest offset the window reads (find and project tables reach past it).";
        } else {
            text += ", the size of the file.";
        }
    }
    return text;
}

} // namespace velmor::cli
