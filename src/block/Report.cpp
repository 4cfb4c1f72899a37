#include "block/Report.h"

#include "velmor/Cp1251.h"
#include "velmor/NumberText.h"

namespace velmor::block {

Report MakeReport(TResultPair result, std::int32_t offset) {
    const std::uint32_t packed = PackedPart(result);
    // The last offset of the block, in 32-bit arithmetic that wraps around:
    // an empty block at 0 ends at $FFFFFFFF.
    const std::uint32_t last = static_cast<std::uint32_t>(offset) + packed - 1U;

    Report report;
    report.text = "Размер архива - " + std::to_string(packed) + " байт\r\n" +
                  "Архив находятся в интервале - $" + IntToHex(offset, 6) + " - $" + IntToHex(last, 6);
    report.cp1251 = Utf8ToCp1251(report.text);
    return report;
}

} // namespace velmor::block
