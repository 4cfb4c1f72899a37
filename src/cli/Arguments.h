// The command line of velmor-rle, parsed with CLI11.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "cli/Options.h"
#include "velmor/Errors.h"

namespace velmor::cli {

// A mistake in the command line; the tool prints it with the usage lines and
// exits with kUsageExitCode.
class EUsageError : public Exception {
public:
    explicit EUsageError(std::string message) : Exception(ErrorCode::Usage, std::move(message)) {}
};

inline constexpr int kUsageExitCode = 2;

// The synopsis lines, printed after a usage mistake and at the top of the help.
std::string UsageText();

// Parses the arguments. Returns nothing when --help, help [COMMAND] or
// --version has been answered (printed to standard output); throws
// EUsageError on a mistake.
std::optional<Options> ParseArguments(int argc, const char* const* argv);

} // namespace velmor::cli
