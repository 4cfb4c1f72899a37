#include "capi/Status.h"

#include <array>
#include <string>

#include "block/ErrorText.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"
#include "velmor/velmor.h"

namespace velmor::capi {
namespace {

constexpr int kStatusCount = VELMOR_ERROR_MAP_CODEC_LIMIT + 1;

// The texts, made once at load time, so that no call allocates for them.
struct Texts {
    std::array<std::string, kStatusCount> shown;
    std::string unknown = block::ShownErrorMessage("Unknown error");
    Texts() {
        for (int s = 0; s < kStatusCount; ++s)
            shown[static_cast<std::size_t>(s)] = block::ShownErrorMessage(ErrorEntryOfStatus(s)->text);
    }
};

const Texts& AllTexts() {
    static const Texts texts;
    return texts;
}
// Made before any thread of the caller asks for one.
[[maybe_unused]] const Texts& kLoadedTexts = AllTexts();

} // namespace

int CurrentExceptionStatus() noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        return ErrorEntryOf(block::FailureCode(error)).status;
    } catch (...) {
        return VELMOR_ERROR_INTERNAL;
    }
}

const char* StatusText(int status) noexcept {
    if (ErrorEntryOfStatus(status) == nullptr) return AllTexts().unknown.c_str();
    return AllTexts().shown[static_cast<std::size_t>(status)].c_str();
}

const char* StatusName(int status) noexcept {
    const ErrorEntry* entry = ErrorEntryOfStatus(status);
    return entry != nullptr ? entry->name : "unknown";
}

} // namespace velmor::capi
