// Whether DecompressData unpacks with 32-byte moves (AVX2), and CompressData
// packs with 32-byte compares (AVX2 and BMI1), on a processor that has them.
// Internal to the core and its tests: the differential test and the
// fast_vs_reference fuzz target turn the wide loops off to compare the
// baseline loop with the plain codec as well.
#pragma once

namespace velmor::detail {

// True where this build has the wide loop and the processor can run it.
bool WideUnpackAvailable() noexcept;

// Allows (the default) or forbids the wide loop; returns the previous setting.
bool AllowWideUnpack(bool allow) noexcept;

// The same for CompressData's packing loop on AVX2 and BMI1.
bool WidePackAvailable() noexcept;
bool AllowWidePack(bool allow) noexcept;

} // namespace velmor::detail
