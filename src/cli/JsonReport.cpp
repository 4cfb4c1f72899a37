#include "cli/JsonReport.h"

#include <cstdio>

namespace velmor::cli {

std::string JsonReportLine(TResultPair result, std::int32_t offset) {
    const std::int64_t packed = PackedPart(result);
    return "{\"offset\":" + std::to_string(offset) + ",\"packed_size\":" + std::to_string(packed) +
           ",\"end\":" + std::to_string(std::int64_t{offset} + packed - 1) +
           ",\"unpacked_size\":" + std::to_string(UnpackedPart(result)) + "}\n";
}

std::string JsonErrorLine(std::optional<std::int32_t> offset, const std::string& message) {
    return "{\"offset\":" + (offset ? std::to_string(*offset) : std::string("null")) +
           ",\"error\":" + JsonString(message) + "}\n";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace velmor::cli
