#include "project/PatchError.h"
