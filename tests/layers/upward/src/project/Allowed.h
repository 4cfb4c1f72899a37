// A project header that stays in its layers.
#pragma once

#include "block/Kind.h"
#include "project/ProjectFile.h"
#include "velmor/RLE.h"
