// The number formats of the entries and of the report (velmor/NumberText.h),
// under the names the frame and its front ends use.
#pragma once

#include "velmor/NumberText.h"

namespace velmor::frame {

using velmor::IntToHex;
using velmor::StrToInt;

} // namespace velmor::frame
