// velmor-rle: the two commands of VELMOR RLE CODEC on the command line, run
// through the same command frame as the window, with the dialogs' answers
// taken from the arguments.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "block/ErrorText.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/FailureText.h"
#include "cli/FindCommand.h"
#include "cli/ProjectCommands.h"
#include "cli/Reinsert.h"
#include "cli/StdStreams.h"
#include "frame/StandardOutputLines.h"

#ifdef _WIN32
#include "frame/WideText.h"
#endif

namespace {

constexpr int kFailureExitCode = 1;

// When standard error takes no message, the exit status alone tells of the
// failure: there is no other place to show it.
void PrintError(const std::string& text) { velmor::cli::PutText(stderr, "velmor-rle: " + text + "\n"); }

int Run(int argc, const char* const* argv) {
    using namespace velmor::cli;
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return 0; // --help or --version answered
    switch (options->command) {
    case Command::Extract:
        RunExtract(*options);
        return 0;
    case Command::Check:
        return RunCheck(*options) ? 0 : kFailureExitCode;
    case Command::Build:
        RunBuild(*options);
        return 0;
    case Command::Find:
        RunFind(*options);
        return 0;
    case Command::Render:
        RunRender(*options);
        return 0;
    case Command::Compress:
    case Command::Decompress:
        break;
    }
    if (options->command == Command::Decompress) {
        if (!RunDecompress(*options)) return kFailureExitCode;
    } else if (options->into) {
        RunReinsert(*options);
    } else {
        RunCompress(*options);
    }
    return 0;
}

// The arguments arrive as UTF-8.
int Main(int argc, const char* const* argv) {
    velmor::cli::UseBinaryStandardStreams();
    // The bit writer's overrun lines go to the console, as the window's do.
    velmor::SetOverrunOutput(&velmor::frame::StandardOutput());
#ifndef _WIN32
    // A reader that stops early (velmor-rle ... - | head) ends the tool
    // quietly, as it does any other filter, even when the parent left the
    // signal ignored; nothing of the tool's is left on the disk then.
    std::signal(SIGPIPE, SIG_DFL);
    // A file size limit (ulimit -f) makes the write that reaches it fail,
    // rather than end the tool before it can take back what it wrote.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        return Run(argc, argv);
    } catch (const velmor::cli::EReaderGone&) {
        // Where no signal has ended the tool already: quietly, with the
        // status a shell shows for it.
        return velmor::cli::kReaderGoneExitCode;
    } catch (const velmor::cli::EUsageError& e) {
        PrintError(velmor::block::ShownErrorMessage(e.Message()));
        velmor::cli::PutText(stderr, velmor::cli::UsageText());
        return velmor::cli::kUsageExitCode;
    } catch (const std::exception& e) {
        PrintError(velmor::cli::FailureText(e));
        return kFailureExitCode;
    }
}

} // namespace

#ifdef _WIN32
// Windows gives the arguments in UTF-16 here, whatever the ANSI code page, so
// that a file name in any script arrives whole.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(velmor::frame::Utf8FromWide(wideArgv[i]));
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return Main(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Main(argc, argv); }
#endif
