// One table of commands with what they must give, run both by the command
// frame's own test (a scripted front end, as the window drives it) and by the
// command-line tool's test (velmor-rle as a process). Both must produce these
// exact output bytes, report texts and failure messages.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteBuilders.h"
#include "TempDir.h"

namespace velmor::testing {

enum class CaseCommand { Compress, Decompress };
enum class CaseGroup { Data, Map };

struct CommandCase {
    std::string name; // a test name: letters and digits
    CaseCommand command = CaseCommand::Compress;
    CaseGroup group = CaseGroup::Data;
    Bytes input;
    std::string offsetText;     // decompress: the Offset entry, as typed
    std::string sizeText;       // decompress: the Size entry, as typed
    Bytes output;               // the bytes of a new output file
    std::string report;         // decompress: the report text (UTF-8, CR LF between the lines)
    std::string error;          // when not empty the command fails with this message and writes nothing
    std::string toolError = ""; // what velmor-rle prints for that failure after "velmor-rle: "
};

// Test names show the case's name, not its bytes.
inline void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

inline std::string ReportText(int packed, const std::string& from, const std::string& to) {
    return "Размер архива - " + std::to_string(packed) + " байт\r\nАрхив находятся в интервале - $" + from +
           " - $" + to;
}

inline const std::string kOverrunText = "Ошибка! Попытка записи вне границы массива.";

// Writes a packed map code by code, most significant bit first, as the map
// format defines it: 1 1 the counter, 1 0 the previous word, 0 and 15 bits a
// literal.
class MapCodes {
public:
    MapCodes& Counter(int times = 1) {
        for (int i = 0; i < times; ++i)
            Bits(2, 3);
        return *this;
    }
    MapCodes& Previous(int times = 1) {
        for (int i = 0; i < times; ++i)
            Bits(2, 2);
        return *this;
    }
    MapCodes& Literal(std::uint16_t word) {
        Bits(1, 0);
        Bits(15, word & 0x7FFF);
        return *this;
    }
    const Bytes& Packed() const { return bytes_; }

private:
    void Bits(int count, unsigned value) {
        for (int i = count - 1; i >= 0; --i) {
            if (bitPos_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1U) bytes_.back() |= static_cast<std::uint8_t>(0x80U >> (bitPos_ % 8));
            ++bitPos_;
        }
    }
    Bytes bytes_;
    int bitPos_ = 0;
};

// The grid whose cell in row r and column c holds 40r + c, packed: in each
// column the top cell is the counter and the 27 cells below are literals.
inline Bytes PackedRowNumbered() {
    MapCodes codes;
    for (int c = 0; c < 40; ++c) {
        codes.Counter();
        for (int r = 1; r < 28; ++r)
            codes.Literal(static_cast<std::uint16_t>(40 * r + c));
    }
    return codes.Packed();
}

inline const std::vector<CommandCase>& CommandCases() {
    static const std::vector<CommandCase> cases = [] {
        using C = CaseCommand;
        using G = CaseGroup;
        std::vector<CommandCase> t;

        // Data compress.
        t.push_back({"DataTwoBytesGrowByOne",
                     C::Compress,
                     G::Data,
                     {0x41, 0x42},
                     "",
                     "",
                     {0x01, 0x41, 0x42},
                     "",
                     ""});
        t.push_back({"DataEmptyFile", C::Compress, G::Data, {}, "", "", {}, "", ""});
        t.push_back({"DataRunOf130",
                     C::Compress,
                     G::Data,
                     Repeat(0x41, 130),
                     "",
                     "",
                     {0x81, 0x41, 0xFF, 0x41},
                     "",
                     ""});
        t.push_back({"DataLiteralThenRun",
                     C::Compress,
                     G::Data,
                     Concat({{1, 2, 3}, Repeat(0x5A, 7)}),
                     "",
                     "",
                     {0x02, 1, 2, 3, 0xFA, 0x5A},
                     "",
                     ""});
        t.push_back({"DataPairInsideLiteral",
                     C::Compress,
                     G::Data,
                     {1, 7, 7, 2},
                     "",
                     "",
                     {0x03, 1, 7, 7, 2},
                     "",
                     ""});

        // Data decompress: a 37-byte block at $1F0 (128 x 41, then a literal
        // of 34 bytes) amid other bytes, reached with every entry syntax.
        Bytes literal34;
        for (std::uint8_t i = 0; i < 34; ++i)
            literal34.push_back(i);
        const Bytes block37 = Concat({{0x81, 0x41, 0x21}, literal34});
        const Bytes file1F0 = Concat({Repeat(0xEE, 0x1F0), block37, Repeat(0xCC, 16)});
        const Bytes unpacked162 = Concat({Repeat(0x41, 128), literal34});
        const std::string report1F0 = ReportText(37, "0001F0", "000214");
        const std::pair<const char*, const char*> entries[] = {{"Dollar", "$1F0"},
                                                               {"ZeroX", "0x1F0"},
                                                               {"UpperZeroX", "0X1F0"},
                                                               {"UpperX", "X1F0"},
                                                               {"LowerXLowerDigits", "x1f0"},
                                                               {"Decimal", "496"},
                                                               {"LeadingSpaces", "  496"},
                                                               {"Plus", "+496"},
                                                               {"LeadingZeros", "00496"}};
        for (const auto& [name, text] : entries) {
            t.push_back({std::string("DataBlockAt1F0") + name, C::Decompress, G::Data, file1F0, text, "162",
                         unpacked162, report1F0, ""});
        }
        t.push_back(
            {"DataHexSize", C::Decompress, G::Data, file1F0, "$1F0", "$A2", unpacked162, report1F0, ""});
        t.push_back({"DataHeader80Gives129",
                     C::Decompress,
                     G::Data,
                     {0x80, 0x41, 0x00},
                     "0",
                     "129",
                     Repeat(0x41, 129),
                     ReportText(2, "000000", "000001"),
                     ""});
        t.push_back({"DataSizeZero",
                     C::Decompress,
                     G::Data,
                     {0x00, 0x41},
                     "$0",
                     "0",
                     {},
                     ReportText(0, "000000", "FFFFFFFF"),
                     ""});

        // Map compress.
        const Bytes zerosPacked = Concat({{0xEA}, Repeat(0xAA, 279)});
        const Bytes columnNumberedPacked = Repeat(0xFF, 280);
        const Bytes rowNumberedPacked = PackedRowNumbered();
        const Bytes bit15Packed = MapCodes().Literal(0x0005).Previous(1119).Packed();
        const Bytes columnNumbered = Grid([](int r, int c) { return 28 * c + r; });
        const Bytes rowNumbered = Grid([](int r, int c) { return 40 * r + c; });
        t.push_back({"MapZeros", C::Compress, G::Map, Repeat(0, 2240), "", "", zerosPacked, "", ""});
        t.push_back(
            {"MapColumnNumbered", C::Compress, G::Map, columnNumbered, "", "", columnNumberedPacked, "", ""});
        t.push_back({"MapRowNumbered", C::Compress, G::Map, rowNumbered, "", "", rowNumberedPacked, "", ""});
        t.push_back({"MapBit15", C::Compress, G::Map, Grid([](int, int) { return 0x8005; }), "", "",
                     bit15Packed, "", ""});
        // Bytes after the grid do not reach the codec: they count as zero words.
        t.push_back({"MapLongerFileCountsGridOnly", C::Compress, G::Map,
                     Concat({columnNumbered, {0x12, 0x34, 0x56, 0x78}}), "", "",
                     MapCodes().Counter(1120).Literal(0).Previous().Packed(), "", ""});

        // Map decompress.
        t.push_back({"MapZerosBack", C::Decompress, G::Map, zerosPacked, "$0", "$8C0", Repeat(0, 2240),
                     ReportText(280, "000000", "000117"), ""});
        t.push_back({"MapColumnNumberedBack", C::Decompress, G::Map, columnNumberedPacked, "0", "2240",
                     columnNumbered, ReportText(280, "000000", "000117"), ""});
        t.push_back({"MapRowNumberedAtOffset", C::Decompress, G::Map,
                     Concat({Repeat(0x77, 16), rowNumberedPacked, Repeat(0x77, 8)}), "$10", "2240",
                     rowNumbered, ReportText(2170, "000010", "000889"), ""});
        t.push_back({"MapBit15Cleared", C::Decompress, G::Map, bit15Packed, "0", "2240",
                     Grid([](int, int) { return 0x0005; }), ReportText(282, "000000", "000119"), ""});
        t.push_back({"MapSizeAboveGridGivesZeros", C::Decompress, G::Map,
                     Concat({columnNumberedPacked, {0xAA, 0xAA}}), "0", "2250",
                     Concat({columnNumbered, Repeat(0, 10)}), ReportText(282, "000000", "000119"), ""});

        // Failures: the message the command ends with, and the line that
        // velmor-rle prints for it (after "velmor-rle: "); nothing is written.
        const auto fail = [&t](const char* name, C command, G group, Bytes input, const char* offset,
                               const char* size, const std::string& error, const std::string& toolError) {
            t.push_back({name, command, group, std::move(input), offset, size, {}, "", error, toolError});
        };
        const std::string range = "Range check error";
        const std::string overrunTool =
            kOverrunText + " (Out of bounds: the packed block ends before everything is unpacked. It is cut "
                           "short by the end of the file or by the 16383 bytes read from the offset, or no "
                           "block of that size lies there.)";
        const std::string mapSize = "Размер карты должен быть не меньше 2240 байт.";
        fail("FailBadOffsetText", C::Decompress, G::Data, file1F0, "1F0", "162",
             "'1F0' is not a valid integer value", "--offset: '1F0' is not a valid integer value.");
        fail("FailBothBadNamesOffset", C::Decompress, G::Data, file1F0, "zz", "yy",
             "'zz' is not a valid integer value", "--offset: 'zz' is not a valid integer value.");
        fail("FailBadSizeText", C::Decompress, G::Data, file1F0, "0", "496 ",
             "'496 ' is not a valid integer value", "--size: '496 ' is not a valid integer value.");
        fail("FailNegativeOffset", C::Decompress, G::Data, file1F0, "-$10", "1", range,
             "--offset -$10: Range check error. Allowed range: 0 to 549, the size of the file.");
        fail("FailNegativeSize", C::Decompress, G::Data, file1F0, "0", "-1", range,
             "--size -1: Range check error. Allowed range: 0 to 65535.");
        fail("FailSizeAbove65535", C::Decompress, G::Data, file1F0, "0", "65536", range,
             "--size 65536: Range check error. Allowed range: 0 to 65535.");
        fail("FailOffsetBeyondEnd", C::Decompress, G::Data, {1, 2, 3, 4}, "5", "1", range,
             "--offset 5: Range check error. Allowed range: 0 to 4, the size of the file.");
        // The Offset is checked when the file is positioned, before the Size
        // when the output is sized.
        fail("FailOffsetBeyondEndBeforeMapSize", C::Decompress, G::Map, {1, 2, 3, 4}, "5", "100", range,
             "--offset 5: Range check error. Allowed range: 0 to 4, the size of the file.");
        fail("FailNegativeOffsetBeforeSize", C::Decompress, G::Data, {1, 2, 3, 4}, "-1", "-1", range,
             "--offset -1: Range check error. Allowed range: 0 to 4, the size of the file.");
        fail("FailDataBlockCutShort", C::Decompress, G::Data, {0x05, 1, 2}, "0", "6", kOverrunText,
             overrunTool);
        fail("FailMapCutShort", C::Decompress, G::Map, Repeat(0xFF, 100), "0", "2240", kOverrunText,
             overrunTool);
        fail("FailMapFileTooShort", C::Compress, G::Map, Repeat(0, 2238), "", "",
             "Файл карты должен содержать не меньше 2240 байт.",
             "Файл карты должен содержать не меньше 2240 байт. (A map file must hold at least 2240 bytes: a "
             "grid of 28 x 40 16-bit words.)");
        fail(
            "FailMapSizeTooSmall", C::Decompress, G::Map, zerosPacked, "0", "2238", mapSize,
            "--size 2238: " + mapSize +
                " (A map's size must be at least 2240 bytes: its whole grid.) Allowed range: 2240 to 65535.");
        fail("FailMapSizeNegative", C::Decompress, G::Map, zerosPacked, "0", "-1", range,
             "--size -1: Range check error. Allowed range: 2240 to 65535.");
        return t;
    }();
    return cases;
}

// The row of the table named name.
inline const CommandCase& FindCase(const std::string& name) {
    for (const CommandCase& c : CommandCases()) {
        if (c.name == name) return c;
    }
    throw std::logic_error("no command case " + name);
}

} // namespace velmor::testing
