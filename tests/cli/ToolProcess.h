// Runs the built velmor-rle as a process and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmor::testing {

// How the tool ends each line it prints: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline const std::string kLineEnd = "\r\n";
#else
inline const std::string kLineEnd = "\n";
#endif

// text as the tool prints it: each LF without a CR before it ends its line
// with kLineEnd (lines that end in CR LF already keep it).
inline std::string ToolText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += kLineEnd;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Environment variables to set for the tool's run, name and value.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolRun {
    int exitCode = -1; // the exit status, or 128 + the signal that ended it
    std::string out;   // standard output, byte for byte
    std::string err;   // standard error
};

// Runs velmor-rle with args (UTF-8, without the program name). Standard input
// comes from stdinFile, or is empty when none is given. The tool inherits the
// test's environment with the variables of environment set.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdinFile = "",
                const Environment& environment = {});

// Runs velmor-rle with args with its standard output into a pipe, of which
// the test reads one byte and then closes its end, as "velmor-rle ARGS | head
// -c 1" does. out holds that byte; standard input is empty.
ToolRun RunToolIntoClosedPipe(const std::vector<std::string>& args);

// What the tool prints for a failure: "velmor-rle: ", the message with the
// error box's full stop (added when the message's last character sorts after
// "."), and kLineEnd.
std::string ToolErrorLine(const std::string& message);

} // namespace velmor::testing
