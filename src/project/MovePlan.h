// Blocks that grew past their rooms moved to the table's free space, with
// their pointers rewritten, worked out over memory as the rest of a build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/BuildPlan.h"
#include "project/ProjectFile.h"

namespace velmor::project {

// What the loader cannot see of a table's pointers and free space without
// the blocks measured in the file: a pointer that lies in a block's room or
// past the file's end, a free range that overlaps a room or reaches past the
// file's end. Each message names the project file, line and column, in the
// order of their places.
std::vector<std::string> TableLayoutProblems(const ProjectTable& table,
                                             const std::vector<MeasuredBlock>& measured,
                                             std::int64_t fileSize);

// Moves every edited block of plan that does not fit its room even with the
// shortest packing, and has pointers, to free space: the smallest free range
// it fits (without running across a bank of its pointers' maps), ties to the
// lowest offset, in table order. Each of its pointers is rewritten to the
// new address, and its room joins the free space for the blocks after it
// (filled with the table's fill, where it gives one). A block is not moved,
// and stays a problem, when it has no pointers, when a pointer does not hold
// its address today, or when no free range takes it. With checkEveryPointer
// (a check), every pointer of every block that can be read must hold its
// block's address, or is a problem of its block. The plan's changed bytes
// and problems are counted again.
void PlanMoves(const ProjectTable& table, FileBytes& file, const std::vector<MeasuredBlock>& measured,
               BuildPlan& plan, bool checkEveryPointer);

} // namespace velmor::project
