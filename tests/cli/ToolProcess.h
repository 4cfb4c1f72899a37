// Runs the built velmor-rle as a process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace velmor::testing {

struct ToolRun {
    int exitCode = -1; // the exit status, or 128 + the signal that ended it
    std::string out;   // standard output, byte for byte
    std::string err;   // standard error
};

// Runs velmor-rle with args (without the program name). Standard input comes
// from stdinFile, or is empty when none is given.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdinFile = "");

// What the tool prints for a failure: "velmor-rle: ", the message with the
// error box's full stop (added when the message's last character sorts after
// "."), and a line end.
std::string ToolErrorLine(const std::string& message);

} // namespace velmor::testing
