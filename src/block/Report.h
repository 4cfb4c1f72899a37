// The report of a decompress: two lines joined by CR LF, no line end after.
//   Размер архива - N байт
//   Архив находятся в интервале - $HHHHHH - $HHHHHH
#pragma once

#include <cstdint>
#include <string>

#include "velmor/RLE.h"

namespace velmor::block {

// The Russian locale, with which the report is tagged on the clipboard.
inline constexpr std::uint32_t kReportLocale = 1049;

struct Report {
    std::string text;   // UTF-8
    std::string cp1251; // the same text in Windows-1251, the program's code page
    std::uint32_t locale = kReportLocale;
};

// The report for a block of PackedPart(result) bytes at offset.
Report MakeReport(TResultPair result, std::int32_t offset);

} // namespace velmor::block
