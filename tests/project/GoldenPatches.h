// Small patches written out byte by byte from the formats' descriptions:
// the writers must give exactly these bytes, and the independent applier must
// turn each into its target, so neither side can drift from the format.
#pragma once

#include <string>
#include <vector>

#include "ByteBuilders.h"

namespace velmor::testing {

struct GoldenPatch {
    std::string name;
    bool bps; // else IPS
    ByteArray source;
    ByteArray target;
    ByteArray patch;
};

inline std::vector<GoldenPatch> GoldenPatches() {
    const ByteArray eight = Hex("41 42 43 44 45 46 47 48");
    const ByteArray changedAndLonger = Hex("41 42 43 58 45 46 47 48 5A");
    return {
        // "BPS1", sizes 8 and 9, no metadata; SourceRead 3, TargetRead 1 (58),
        // SourceRead 4, TargetRead 1 (5A); the source's, the target's and the
        // patch's CRC-32, little-endian.
        {"BpsChangedByteAndAppendedByte", true, eight, changedAndLonger,
         Hex("42 50 53 31 88 89 80 88 81 58 8C 81 5A 1C B6 DC 68 7E 15 C1 39 BF 5F 2E AA")},
        // 33 zero bytes from nothing: TargetRead 1 (00), then TargetCopy 32 from
        // target offset 0 (relative offset +0), the copy overlapping itself.
        {"BpsRunFromNothingByTargetCopy",
         true,
         {},
         Repeat(0, 33),
         Hex("42 50 53 31 80 A1 80 81 00 FF 80 00 00 00 00 8D 3A 7C 7A FD 8B 77 75")},
        // "PATCH", one record at 3 of 6 bytes (the equal 45..48 are too short
        // for a record of their own), "EOF".
        {"IpsChangedByteAndAppendedByte", false, eight, changedAndLonger,
         Hex("50 41 54 43 48 00 00 03 00 06 58 45 46 47 48 5A 45 4F 46")},
        // A run record: offset 2, size 0, count 16, value 11.
        {"IpsRunRecord", false, Repeat(0, 20), Concat({Repeat(0, 2), Repeat(0x11, 16), Repeat(0, 2)}),
         Hex("50 41 54 43 48 00 00 02 00 00 00 10 11 45 4F 46")},
    };
}

} // namespace velmor::testing
