// What an extract does with each block's file, worked out over memory: a
// block file is written when it is missing, left alone when it holds the
// block's bytes, and kept (or, when asked, replaced) when it differs, which
// is an edit the extract must not lose.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/BuildPlan.h"
#include "velmor/ByteArray.h"

namespace velmor::project {

enum class ExtractState {
    Written,    // it had no file: the extract writes one
    Unchanged,  // its file holds the block's bytes
    Kept,       // its file differs (an edit): left alone
    Replaced,   // its file differs, and the extract was asked to replace it
    Unreadable, // measuring it found a problem
};

// "written", "unchanged", "kept", "replaced", "unreadable".
const char* ExtractStateName(ExtractState state);

struct ExtractPlan {
    std::vector<ExtractState> states; // in table order
    std::size_t problems = 0;         // blocks that cannot be read: then nothing is written
};

// Plans an extract. measured comes from MeasureBlocks; blockFiles holds each
// block's file (absent when it does not exist), in table order. A block file
// that differs is replaced where force holds true for the block (one flag a
// block, in table order).
ExtractPlan PlanExtract(const std::vector<MeasuredBlock>& measured,
                        const std::vector<std::optional<ByteArray>>& blockFiles,
                        const std::vector<bool>& force);

// Whether the extract writes the block's file.
inline bool WritesFile(ExtractState state) {
    return state == ExtractState::Written || state == ExtractState::Replaced;
}

} // namespace velmor::project
