#include "cli/ArgumentFrontEnd.h"

#include <utility>

#include "velmor/Errors.h"

namespace velmor::cli {

ArgumentFrontEnd::ArgumentFrontEnd(Answers answers, std::FILE* reportStream)
    : answers_(std::move(answers)), reportStream_(reportStream) {}

std::optional<std::string> ArgumentFrontEnd::ChooseInputFile() { return answers_.inputFile; }

std::optional<std::string> ArgumentFrontEnd::ChooseOutputFile() { return answers_.outputFile; }

std::string ArgumentFrontEnd::OffsetText() { return answers_.offsetText; }

std::string ArgumentFrontEnd::SizeText() { return answers_.sizeText; }

void ArgumentFrontEnd::ClearClipboard() {}

void ArgumentFrontEnd::CopyToClipboard(const frame::Report&) {}

void ArgumentFrontEnd::ShowReport(const frame::Report& report) {
    if (reportStream_ == nullptr) return;
    const std::string line = report.text + "\n";
    if (std::fwrite(line.data(), 1, line.size(), reportStream_) != line.size() ||
        std::fflush(reportStream_) != 0) {
        throw EWriteError("Stream write error");
    }
}

} // namespace velmor::cli
