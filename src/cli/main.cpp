// velmor-rle: the two commands of VELMOR RLE CODEC on the command line, run
// through the same command frame as the window, with the dialogs' answers
// taken from the arguments.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/FailureText.h"
#include "cli/Reinsert.h"
#include "frame/ErrorText.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

constexpr int kFailureExitCode = 1;

void PrintError(const std::string& text) {
    const std::string line = "velmor-rle: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int Run(int argc, char** argv) {
    using namespace velmor::cli;
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return 0; // --help or --version answered
    if (options->command == Command::Decompress) {
        if (!RunDecompress(*options)) return kFailureExitCode;
    } else if (options->into) {
        RunReinsert(*options);
    } else {
        RunCompress(*options);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Reports and messages are UTF-8; a Windows console shows them as such.
    SetConsoleOutputCP(CP_UTF8);
#else
    // A reader that stops early (velmor-rle ... - | head) ends the tool
    // quietly, as it does any other filter, even when the parent left the
    // signal ignored; nothing of the tool's is left on the disk then.
    std::signal(SIGPIPE, SIG_DFL);
#endif
    try {
        return Run(argc, argv);
    } catch (const velmor::cli::EUsageError& e) {
        PrintError(velmor::frame::ShownErrorMessage(e.Message()));
        std::fputs(velmor::cli::UsageText().c_str(), stderr);
        return velmor::cli::kUsageExitCode;
    } catch (const std::exception& e) {
        PrintError(velmor::cli::FailureText(e));
        return kFailureExitCode;
    }
}
