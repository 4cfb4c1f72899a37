// The project commands: extract, check and build over a project file (the
// table of a file's packed blocks, see project/ProjectFile.h), with the
// project logic of velmor::project and the frame's whole-or-nothing writes.
#pragma once

#include "cli/Options.h"

namespace velmor::cli {

// extract PROJECT: unpacks every block into its block file and prints one
// line a block. A block file that exists and differs from what the file holds
// is left alone and named (replaced with --force). When a block cannot be
// read, or a write fails, no block file changes.
void RunExtract(const Options& options);

// check PROJECT: measures every block, compares it with its block file and
// packs the edited ones, writing nothing. Prints one line a block and each
// problem on standard error; false when there was any.
bool RunCheck(const Options& options);

// build PROJECT: packs the edited blocks and writes the rebuilt file
// (--output), replaces the project's file (--in-place) or writes a patch
// (--patch), whole or nothing; with --dry-run only tells. Throws, with each
// problem printed on standard error, when any block cannot be built.
void RunBuild(const Options& options);

// render PROJECT BLOCK --png FILE: draws the block as its view says (a map
// with its tiles, data as tiles) and writes the picture to FILE as PNG,
// whole or nothing.
void RunRender(const Options& options);

} // namespace velmor::cli
