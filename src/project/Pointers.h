// A block's pointers: the address a program keeps for a file offset, and
// the bytes of the file that hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/FileBytes.h"
#include "project/ProjectFile.h"

namespace velmor::project {

// The address the program uses for the file offset, before the pointer's
// base is added:
//   linear  the offset itself;
//   lorom   banks of 32 KiB, each seen at $8000-$FFFF of its bank: offset o
//           is bank o / $8000, address $8000 + o % $8000 ($1F0000 is
//           $3E8000); offsets up to 4 MiB (banks $00-$7F);
//   hirom   banks of 64 KiB seen whole from bank $C0: $C00000 + o; offsets
//           up to 4 MiB.
// Then base is added ("$800000" for the fast mirror of a lorom program).
// Empty when the map cannot place the offset.
std::optional<std::int64_t> AddressOf(const PointerEntry& pointer, std::int64_t offset);

// Whether the pointer's bytes can hold address (0 to 2^(8 * width) - 1).
bool HoldsAddress(const PointerEntry& pointer, std::int64_t address);

// The bytes a block that the program reads through the pointer may not run
// across: 32 KiB for lorom, 64 KiB for hirom, none (0) for linear.
std::int64_t BankSize(AddressMap map);

// "lorom".
const char* AddressMapName(AddressMap map);

// The value the pointer's bytes hold in file; every byte lies inside file.
std::int64_t ReadPointer(const PointerEntry& pointer, FileBytes& file);

// The bytes that make the pointer hold value, each with its offset.
std::vector<std::pair<std::int64_t, std::uint8_t>> PointerWrites(const PointerEntry& pointer,
                                                                 std::int64_t value);

} // namespace velmor::project
