// How many more files the process may hold open at once, for a command that
// keeps many open together (extract's block files before their flush).
#pragma once

#include <cstddef>

namespace velmor::cli {

// The descriptors the process may still open: its limit (RLIMIT_NOFILE)
// less those it holds now. Where the system sets no such limit (Windows),
// or it cannot be told, a large number.
std::size_t DescriptorsLeft();

} // namespace velmor::cli
