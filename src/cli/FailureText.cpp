#include "cli/FailureText.h"

#include <string_view>

#include "frame/CommandFrame.h"
#include "frame/EntryErrors.h"
#include "frame/ErrorText.h"
#include "velmor/Errors.h"

namespace velmor::cli {

namespace {

struct Explanation {
    std::string_view message;
    const char* english;
};

// The program's own messages are Russian; these say the same in English.
const Explanation kExplanations[] = {
    {kOverrunMessage, "Out of bounds: the packed block ends before everything is unpacked. It is cut short "
                      "by the end of the file or by the 16383 bytes read from the offset, or no block of "
                      "that size lies there."},
    {frame::kMapFileTooShortMessage,
     "A map file must hold at least 2240 bytes: a grid of 28 x 40 16-bit words."},
    {frame::kMapSizeTooSmallMessage, "A map's size must be at least 2240 bytes: its whole grid."},
    {frame::kDataInputTooLargeMessage,
     "The file is too large: data files of at most 2130836486 bytes can be packed."},
    {frame::kMapInputTooLargeMessage,
     "The file is too large: map files of at most 2147483647 bytes can be packed."},
};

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
    for (const Explanation& explanation : kExplanations) {
        if (message == explanation.message) text += std::string(" (") + explanation.english + ")";
    }
    if (refusal != nullptr && refusal->Allowed()) {
        const frame::EntryRange& range = *refusal->Allowed();
        text += " Allowed range: " + std::to_string(range.low) + " to " + std::to_string(range.high);
        text += refusal->RefusedEntry() == frame::Entry::Offset ? ", the size of the file." : ".";
    }
    return text;
}

} // namespace velmor::cli
