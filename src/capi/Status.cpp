#include "capi/Status.h"

#include <array>
#include <cstring>
#include <string>

#include "frame/CommandFrame.h"
#include "frame/ErrorText.h"
#include "velmor/Errors.h"
#include "velmor/velmor.h"

namespace velmor::capi {
namespace {

constexpr int kStatusCount = VELMOR_ERROR_MAP_CODEC_LIMIT + 1;

struct StatusEntry {
    const char* name;    // stable, English: velmor_error_name
    const char* message; // before the window's full-stop rule
};

// Each status's name and message, indexed by the status.
const std::array<StatusEntry, kStatusCount> kStatuses = {{
    {"ok", "No error"},
    {"overrun", kOverrunMessage.data()},
    {"range", "Range check error"},
    {"map_too_short", frame::kMapFileTooShortMessage},
    {"map_size", frame::kMapSizeTooSmallMessage},
    {"data_too_large", frame::kDataInputTooLargeMessage},
    {"map_too_large", frame::kMapInputTooLargeMessage},
    {"buffer_too_small", "Output buffer too small"},
    {"null_pointer", "Null pointer"},
    {"out_of_memory", "Out of memory"},
    {"internal", "Internal error"},
    {"overlap", "Input and output overlap"},
    {"map_codec_limit", "Map too large for the map codec"},
}};

bool Known(int status) { return status >= 0 && status < kStatusCount; }

// The texts, made once at load time, so that no call allocates for them.
struct Texts {
    std::array<std::string, kStatusCount> shown;
    std::string unknown = frame::ShownErrorMessage("Unknown error");
    Texts() {
        for (std::size_t s = 0; s < shown.size(); ++s)
            shown[s] = frame::ShownErrorMessage(kStatuses[s].message);
    }
};

const Texts& AllTexts() {
    static const Texts texts;
    return texts;
}
// Made before any thread of the caller asks for one.
[[maybe_unused]] const Texts& kLoadedTexts = AllTexts();

// The status whose message an error of the program carries, or INTERNAL.
int StatusOfMessage(const std::string& message) {
    for (int s = VELMOR_ERROR_OVERRUN; s <= VELMOR_ERROR_MAP_TOO_LARGE; ++s) {
        if (message == kStatuses[static_cast<std::size_t>(s)].message) return s;
    }
    return VELMOR_ERROR_INTERNAL;
}

} // namespace

int CurrentExceptionStatus() noexcept {
    try {
        throw;
    } catch (const Exception& error) {
        return StatusOfMessage(error.Message());
    } catch (const std::exception& error) {
        // The frame's rule: a failed allocation (or a buffer larger than the
        // C++ library can hold) is "Out of memory", anything else internal.
        return frame::FailureMessage(error) == "Out of memory" ? VELMOR_ERROR_OUT_OF_MEMORY
                                                               : VELMOR_ERROR_INTERNAL;
    } catch (...) {
        return VELMOR_ERROR_INTERNAL;
    }
}

const char* StatusText(int status) noexcept {
    if (!Known(status)) return AllTexts().unknown.c_str();
    return AllTexts().shown[static_cast<std::size_t>(status)].c_str();
}

const char* StatusName(int status) noexcept {
    return Known(status) ? kStatuses[static_cast<std::size_t>(status)].name : "unknown";
}

} // namespace velmor::capi
