// The C interface reaching into the frame for its messages.
#pragma once

#include "frame/CommandFrame.h"
