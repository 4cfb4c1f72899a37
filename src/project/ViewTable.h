// Reads a block's [block.view] table (see project/BlockView.h) for the
// project file's loader.
#pragma once

#include <functional>
#include <string>

#include "project/BlockView.h"
#include "project/ProjectFile.h"
#include "project/Toml.h"

namespace velmor::project {

// fail(place, message) throws the loader's refusal.
using ViewFailure = std::function<void(SourcePlace, const std::string&)>;

BlockView ReadBlockView(const toml::node& node, const ViewFailure& fail);

} // namespace velmor::project
