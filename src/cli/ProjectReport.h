// What the project commands print: one line a block in columns (name, kind,
// packed range and size, room, what became of it), the JSON documents, and
// the problems on standard error.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "cli/ProjectFiles.h"
#include "project/BuildPlan.h"
#include "project/ProjectFile.h"

namespace velmor::cli {

using Json = nlohmann::ordered_json;

// "1 byte", "225 bytes".
std::string BytesText(std::int64_t count);
// "1 block", "6 blocks".
std::string BlocksText(std::size_t count);

// The lines of a command's report, one a block, in columns as wide as the
// table's longest name.
class BlockLines {
public:
    explicit BlockLines(const project::ProjectTable& table);

    std::string Line(const project::BlockEntry& block, const project::MeasuredBlock& measured,
                     const std::string& state) const;

private:
    std::size_t width_ = 0;  // of the widest name, in the columns a terminal gives it
    std::size_t digits_ = 6; // of the offsets: six, more for offsets of 16 MiB and up
};

// The fields that every command's JSON gives for a block.
Json BlockJson(const project::BlockEntry& block, const project::MeasuredBlock& measured);

void PrintJson(const Json& document);

// Whether PrintJson has printed a document.
bool DocumentPrinted();

// Runs a project command's body. A project file refused for several problems
// has each printed on standard error before a line that counts them; with
// --format=json, a failure before the body printed its document prints one
// with the command, the project and the problems.
void RunReported(const char* command, const Options& options, const std::function<void()>& body);

// One problem on standard error, after the tool's name.
void PrintProblem(const std::string& problem);

// A check or a build: the measured blocks and the plan.
struct Planned {
    std::vector<project::MeasuredBlock> measured;
    project::BuildPlan plan;
};

// The block lines of a check or a build.
std::string PlanLines(const Project& project, const Planned& planned, bool best);

// "2 blocks edited, 3 untouched".
std::string Tally(const project::BuildPlan& plan);

// The JSON document of a check or a build, its summary without what was written.
Json PlanJson(const char* command, const Project& project, const Planned& planned);

// Each block's problem on standard error.
void PrintProblems(const project::BuildPlan& plan);

} // namespace velmor::cli
