#include <gtest/gtest.h>

#include "velmor/RLE.h"

TEST(Placeholder, Builds) { SUCCEED(); }
