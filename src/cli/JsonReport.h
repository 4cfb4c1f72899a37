// The report of a decompress as one line of JSON, for scripts that scan
// files for blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmor/RLE.h"

namespace velmor::cli {

// {"offset":496,"packed_size":37,"end":532,"unpacked_size":200} and a line
// end: the block's first byte, its packed bytes, its last byte (offset +
// packed_size - 1, as in the report's range) and the bytes unpacked.
std::string JsonReportLine(TResultPair result, std::int32_t offset);

// {"offset":496,"error":"...","code":"overrun"} and a line end, for an offset whose
// decompress failed: the message as the tool prints it and the error's stable
// name (the C interface's velmor_error_name); the offset is null when its
// text is not a number.
std::string JsonErrorLine(std::optional<std::int32_t> offset, const std::string& message, const std::string& code);

} // namespace velmor::cli
