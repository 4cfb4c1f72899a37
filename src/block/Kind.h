// The two kinds of packed block: data (the byte-packet codec) and a map (the
// map codec over a grid of 16-bit words). The window's two groups, a project's
// block kinds and the page's choice are this one kind.
#pragma once

namespace velmor::block {

enum class Kind { Data = 0, Map = 1 };

} // namespace velmor::block
