// velmor_find: the core's block finder behind the C interface.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "capi/Status.h"
#include "velmor/Errors.h"
#include "velmor/Find.h"
#include "velmor/velmor.h"

extern "C" {

// Searches the whole file buffer, then copies out as many matches as fit. The caller's matches and
// count are written only after the search and sort have succeeded, so a failure leaves both
// untouched.
int velmor_find(const void* file, size_t file_size, const void* dump, size_t dump_size, int is_map,
                size_t min_length, velmor_find_match* matches, size_t capacity, size_t* count) {
    if ((file == nullptr && file_size != 0) || (dump == nullptr && dump_size != 0) ||
        (matches == nullptr && capacity != 0) || count == nullptr) {
        return VELMOR_ERROR_NULL_POINTER;
    }
    try {
        const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(file), file_size);
        const std::span<const std::uint8_t> wanted(static_cast<const std::uint8_t*>(dump), dump_size);
        const velmor::FindKind kind = is_map != 0 ? velmor::FindKind::Map : velmor::FindKind::Data;
        std::int32_t minLength = 0;
        try {
            // Zero asks for the default length. Others are capped before narrowing: 5,000,000,000
            // becomes 2,147,483,647, where a bare cast would give 705,032,704.
            minLength = min_length == 0 ? velmor::TFindPattern::DefaultMinLength(kind, wanted, false)
                                        : static_cast<std::int32_t>(std::min<size_t>(min_length, INT32_MAX));
            const velmor::TFindPattern pattern(kind, wanted, minLength);
            std::vector<velmor::FindMatch> found = velmor::FindBlocks(bytes, 0, bytes.size(), pattern);
            velmor::SortLongestFirst(found);
            // Runs after the sort, so a short array gets the longest matches; count still gives
            // the full total, and capacity 0 with null matches just counts.
            for (std::size_t i = 0; i < std::min(capacity, found.size()); ++i) {
                matches[i].offset = static_cast<unsigned long long>(found[i].offset);
                matches[i].matched = static_cast<size_t>(found[i].length);
                matches[i].packed_size = static_cast<size_t>(found[i].packedSize);
            }
            *count = found.size();
        } catch (const velmor::ELimitError&) {
            return VELMOR_ERROR_RANGE; // nothing of this dump could match
        }
        return VELMOR_OK;
    } catch (...) {
        return velmor::capi::CurrentExceptionStatus();
    }
}

} // extern "C"
