// Where two byte arrays agree and where they differ, found eight bytes at a
// time: the patch writers walk files of hundreds of MiB that differ in short
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::project {

// How many bytes from the start a and b have in common (at most the shorter
// one's size).
std::size_t CommonPrefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The end of the change in target that begins at from (a byte that differs
// from source's, or lies past source's end): the first index after it where
// both agree for minEqual bytes or more, or agree up to target's end;
// target's size when there is none. Shorter agreeing stretches inside belong
// to the change.
std::size_t ChangeEnd(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                      std::size_t from, std::size_t minEqual);

} // namespace velmor::project
