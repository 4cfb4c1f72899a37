#include "project/ExtractPlan.h"

#include <stdexcept>

namespace velmor::project {

const char* ExtractStateName(ExtractState state) {
    switch (state) {
    case ExtractState::Written:
        return "written";
    case ExtractState::Unchanged:
        return "unchanged";
    case ExtractState::Kept:
        return "kept";
    case ExtractState::Replaced:
        return "replaced";
    case ExtractState::Unreadable:
        break;
    }
    return "unreadable";
}

ExtractPlan PlanExtract(const std::vector<MeasuredBlock>& measured,
                        const std::vector<std::optional<ByteArray>>& blockFiles,
                        const std::vector<bool>& force) {
    if (measured.size() != blockFiles.size() || measured.size() != force.size()) {
        throw std::invalid_argument("PlanExtract: one measurement and one block file a block");
    }
    ExtractPlan plan;
    plan.states.resize(measured.size(), ExtractState::Written);
    for (std::size_t i = 0; i < measured.size(); ++i) {
        if (!measured[i].problem.empty()) {
            plan.states[i] = ExtractState::Unreadable;
            ++plan.problems;
        } else if (!blockFiles[i]) {
            plan.states[i] = ExtractState::Written;
        } else if (*blockFiles[i] == measured[i].bytes) {
            plan.states[i] = ExtractState::Unchanged;
        } else {
            plan.states[i] = force[i] ? ExtractState::Replaced : ExtractState::Kept;
        }
    }
    return plan;
}

} // namespace velmor::project
