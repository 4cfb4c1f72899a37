#include "cli/FailureText.h"

#include "frame/EntryErrors.h"
#include "frame/ErrorText.h"
#include "velmor/ErrorTable.h"

namespace velmor::cli {

namespace {

const char* OptionOf(frame::Entry entry) { return entry == frame::Entry::Offset ? "--offset" : "--size"; }

} // namespace

std::string FailureText(const std::exception& error) {
    const std::string message = frame::FailureMessage(error);
    const frame::EntryRefusal* refusal = frame::AsEntryRefusal(error);

    std::string text;
    if (refusal != nullptr) {
        text = OptionOf(refusal->RefusedEntry());
        // A conversion message quotes the text itself.
        if (refusal->Allowed()) text += " " + refusal->EntryText();
        text += ": ";
    }
    text += frame::ShownErrorMessage(message);
    // The program's own messages are Russian; their explanations say the
    // same in English.
    if (const char* english = ErrorEntryOf(frame::FailureCode(error)).explanation) {
        text += std::string(" (") + english + ")";
    }
    if (refusal != nullptr && refusal->Allowed()) {
        const frame::EntryRange& range = *refusal->Allowed();
        text += " Allowed range: " + std::to_string(range.low) + " to " + std::to_string(range.high);
        text += refusal->RefusedEntry() == frame::Entry::Offset ? ", the size of the file." : ".";
    }
    return text;
}

} // namespace velmor::cli
