// What the command line prints for a failure that ends a command.
#pragma once

#include <exception>
#include <string>

namespace velmor::cli {

// The window's message for error, with the full stop of its error box, and
// around it what a command-line user needs besides: the option that a refused
// entry came from ("--offset 99999999: ..."), the range that the option
// takes, and after each of the program's own Russian messages a short
// English explanation. The window's message stays in it as it is.
std::string FailureText(const std::exception& error);

} // namespace velmor::cli
