// The find command: every offset of a file whose packed block unpacks to a
// dump's bytes (velmor/Find.h), listed as text, JSON or project tables.
#pragma once

#include "cli/Options.h"

namespace velmor::cli {

// find FILE (--data DUMP | --map DUMP): scans FILE in pieces (memory does not
// grow with its size), on both cores where the piece is large, and prints
// the matches longest first. Writes nothing.
void RunFind(const Options& options);

} // namespace velmor::cli
