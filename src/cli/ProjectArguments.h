// The arguments of the project commands extract, check, build and render, added to
// the command line's parser.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace velmor::cli {

class ProjectArguments {
public:
    // Adds the three commands to app; their values go to options.
    ProjectArguments(CLI::App& app, Options& options);

    std::vector<CLI::App*> Commands() const { return {extract_, check_, build_, render_}; }

    // Whether one of the three commands was given; after parsing.
    bool Parsed() const;

    // After parsing: sets the command and the format, and throws EUsageError
    // for a build that names no output, or a patch that is not .bps or .ips.
    void Finish();

private:
    Options& options_;
    CLI::App* extract_ = nullptr;
    CLI::App* check_ = nullptr;
    CLI::App* build_ = nullptr;
    CLI::Option* force_ = nullptr;
    CLI::Option* names_ = nullptr;
    CLI::App* render_ = nullptr;
    CLI::Option* output_ = nullptr;
    CLI::Option* patch_ = nullptr;
    CLI::Option* inPlace_ = nullptr;
    std::string outputText_;
    std::string patchText_;
    std::string format_ = "text";
};

// Adds --format text|json to command, described by help; the value goes to
// format, and any other value is refused.
void AddFormatOption(CLI::App& command, std::string& format, const std::string& help);

// The kind of patch a file name asks for: ".bps" or ".ips" in any letter
// case; empty for any other name.
std::string PatchKind(const std::string& fileName);

} // namespace velmor::cli
