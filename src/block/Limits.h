// The limits of a packed block, as the window's commands keep them; the C
// interface states the same numbers (velmor.h), checked here.
#pragma once

#include <cstdint>

#include "velmor/MapGrid.h"
#include "velmor/RLE.h"
#include "velmor/velmor.h"

namespace velmor::block {

// The read window of a decompress: at most this many bytes from the Offset.
inline constexpr std::int32_t kReadWindow = 16'383;
// The largest Size of a decompress: the result pair carries 16-bit counts.
inline constexpr std::int32_t kMaxUnpackedSize = 65'535;
// The largest input of a compress: its length must fit a signed 32-bit count,
inline constexpr std::int64_t kMaxInputSize = 0x7FFF'FFFF;
// and for data also its largest packed size, which the output buffer holds.
inline constexpr std::int64_t kMaxDataInputSize = 2'130'836'486;
static_assert(MaxPackedDataSize(kMaxDataInputSize) <= kMaxInputSize &&
              MaxPackedDataSize(kMaxDataInputSize + 1) > kMaxInputSize);

static_assert(kReadWindow == VELMOR_READ_WINDOW);
static_assert(kMaxUnpackedSize == VELMOR_MAX_UNPACKED_SIZE);
static_assert(kMaxInputSize == VELMOR_MAX_MAP_INPUT);
static_assert(kMaxDataInputSize == VELMOR_MAX_DATA_INPUT);
static_assert(kMapBytes == VELMOR_MAP_BYTES);
static_assert(kMapRows == VELMOR_MAP_ROWS && kMapColumns == VELMOR_MAP_COLUMNS);

} // namespace velmor::block
