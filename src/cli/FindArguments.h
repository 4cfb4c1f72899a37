// The arguments of the find command, added to the command line's parser.
#pragma once

#include <string>

#include "cli/Options.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace velmor::cli {

class FindArguments {
public:
    // Adds the command to app; its values go to options.
    FindArguments(CLI::App& app, Options& options);

    CLI::App* Command() const { return find_; }
    bool Parsed() const;

    // After parsing: sets the command, the dump and the format; throws
    // EUsageError unless exactly one of --data and --map is given.
    void Finish();

private:
    Options& options_;
    CLI::App* find_ = nullptr;
    CLI::Option* data_ = nullptr;
    CLI::Option* map_ = nullptr;
    CLI::Option* min_ = nullptr;
    CLI::Option* from_ = nullptr;
    CLI::Option* to_ = nullptr;
    std::string dataText_;
    std::string mapText_;
    std::string minText_;
    std::string fromText_;
    std::string toText_;
    std::string format_ = "text";
};

} // namespace velmor::cli
