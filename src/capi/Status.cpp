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

constexpr int kStatusCount = VELMOR_ERROR_INTERNAL + 1;

// The message behind each status, before the window's full-stop rule.
const char* RawMessage(int status) {
    switch (status) {
    case VELMOR_OK:
        return "No error";
    case VELMOR_ERROR_OVERRUN:
        return kOverrunMessage.data();
    case VELMOR_ERROR_RANGE:
        return "Range check error";
    case VELMOR_ERROR_MAP_TOO_SHORT:
        return frame::kMapFileTooShortMessage;
    case VELMOR_ERROR_MAP_SIZE:
        return frame::kMapSizeTooSmallMessage;
    case VELMOR_ERROR_DATA_TOO_LARGE:
        return frame::kDataInputTooLargeMessage;
    case VELMOR_ERROR_MAP_TOO_LARGE:
        return frame::kMapInputTooLargeMessage;
    case VELMOR_ERROR_BUFFER_TOO_SMALL:
        return "Output buffer too small";
    case VELMOR_ERROR_NULL_POINTER:
        return "Null pointer";
    case VELMOR_ERROR_OUT_OF_MEMORY:
        return "Out of memory";
    default:
        return "Internal error";
    }
}

// The texts, made once at load time, so that no call allocates for them.
struct Texts {
    std::array<std::string, kStatusCount> shown;
    std::string unknown = frame::ShownErrorMessage("Unknown error");
    Texts() {
        for (int s = 0; s < kStatusCount; ++s)
            shown[static_cast<std::size_t>(s)] = frame::ShownErrorMessage(RawMessage(s));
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
        if (message == RawMessage(s)) return s;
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
    if (status < 0 || status >= kStatusCount) return AllTexts().unknown.c_str();
    return AllTexts().shown[static_cast<std::size_t>(status)].c_str();
}

} // namespace velmor::capi
