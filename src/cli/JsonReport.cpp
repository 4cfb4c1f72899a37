#include "cli/JsonReport.h"

#include <nlohmann/json.hpp>

namespace velmor::cli {

namespace {

// One compact line, the keys in the order written. UTF-8 passes through; a
// byte that is not UTF-8 becomes U+FFFD rather than stopping the report.
std::string Line(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace

std::string JsonReportLine(TResultPair result, std::int32_t offset) {
    const std::int64_t packed = PackedPart(result);
    nlohmann::ordered_json line;
    line["offset"] = offset;
    line["packed_size"] = packed;
    line["end"] = std::int64_t{offset} + packed - 1;
    line["unpacked_size"] = UnpackedPart(result);
    return Line(line);
}

std::string JsonErrorLine(std::optional<std::int32_t> offset, const std::string& message, const std::string& code) {
    nlohmann::ordered_json line;
    line["offset"] = offset ? nlohmann::ordered_json(*offset) : nlohmann::ordered_json(nullptr);
    line["error"] = message;
    line["code"] = code;
    return Line(line);
}

} // namespace velmor::cli
