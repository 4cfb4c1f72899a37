// A core header that reaches up into the block layer.
#pragma once

#include "block/Kind.h"
#include "velmor/Errors.h"
