#include "cli/ArgumentFrontEnd.h"

#include <utility>

#include "cli/StdStreams.h"

namespace velmor::cli {

ArgumentFrontEnd::ArgumentFrontEnd(Answers answers, std::FILE* reportStream)
    : answers_(std::move(answers)), reportStream_(reportStream) {}

std::optional<std::string> ArgumentFrontEnd::ChooseInputFile() { return answers_.inputFile; }

std::optional<std::string> ArgumentFrontEnd::ChooseOutputFile() { return answers_.outputFile; }

std::string ArgumentFrontEnd::OffsetText() { return answers_.offsetText; }

std::string ArgumentFrontEnd::SizeText() { return answers_.sizeText; }

void ArgumentFrontEnd::ClearClipboard() {}

void ArgumentFrontEnd::CopyToClipboard(const block::Report&) {}

void ArgumentFrontEnd::ShowReport(const block::Report& report) {
    if (reportStream_ != nullptr) WriteText(reportStream_, report.text + "\n");
}

} // namespace velmor::cli
