#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ByteBuilders.h"
#include "CaseNames.h"
#include "ScriptedFrontEnd.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "block/Limits.h"
#include "frame/CommandFrame.h"
#include "frame/FileStream.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"

namespace velmor::frame {
namespace {

using velmor::testing::Concat;
using velmor::testing::DiskFullText;
using velmor::testing::Grid;
using velmor::testing::NoSuchFileText;
using velmor::testing::NoSuchFolderText;
using velmor::testing::ReadFile;
using velmor::testing::ReadOnlyText;
using velmor::testing::Repeat;
using velmor::testing::ScriptedFrontEnd;
using velmor::testing::TempDir;
using velmor::testing::WriteFile;

const std::vector<std::string> kCompressCalls{"ChooseInputFile", "ChooseOutputFile"};
const std::vector<std::string> kDecompressCalls{"ChooseInputFile",  "OffsetText",     "SizeText",
                                                "ChooseOutputFile", "ClearClipboard", "CopyToClipboard",
                                                "ShowReport"};

class CommandFrameTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedFrontEnd ui;
    TCommandFrame frame{ui};

    // Packs bytes with the given group into a new file and returns its bytes.
    ByteArray Pack(const ByteArray& bytes, Kind group) {
        WriteFile(dir.File("pack.in"), bytes);
        ScriptedFrontEnd packUi;
        packUi.input = dir.File("pack.in");
        packUi.output = dir.File("pack.out");
        TCommandFrame packer(packUi);
        packer.Compress(group);
        return ReadFile(dir.File("pack.out"));
    }
};

struct PackCase {
    ByteArray input;
    ByteArray packed;
};

class DataCompress : public CommandFrameTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(DataCompress, WritesThePackedBytesSilently) {
    WriteFile(dir.File("in"), GetParam().input);
    WriteFile(dir.File("out"), Repeat(0xEE, 500)); // an existing output is emptied first
    ui.input = dir.File("in");
    ui.output = dir.File("out");
    ui.onChooseOutput = [&] {
        EXPECT_FALSE(frame.InStreamOpen()); // the input is closed before the save question
        EXPECT_FALSE(frame.CodecAlive());
    };
    frame.Compress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("out")), GetParam().packed);
    EXPECT_EQ(ui.calls, kCompressCalls);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(ui.clipboard.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DataCompress,
                         ::testing::Values(PackCase{{}, {}}, PackCase{{0x41, 0x42}, {0x01, 0x41, 0x42}},
                                           PackCase{Repeat(0x41, 130), {0x81, 0x41, 0xFF, 0x41}},
                                           PackCase{{0x41, 0x42, 0x43, 0x41, 0x41, 0x41, 0x44},
                                                    {0x02, 0x41, 0x42, 0x43, 0xFE, 0x41, 0x00, 0x44}}),
                         [](const ::testing::TestParamInfo<PackCase>& info) {
                             return "Bytes" + std::to_string(info.param.input.size());
                         });

TEST_F(CommandFrameTest, CompressIntoItsOwnInputReplacesIt) {
    WriteFile(dir.File("f"), {0x41, 0x41, 0x41});
    ui.input = ui.output = dir.File("f");
    frame.Compress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("f")), (ByteArray{0xFE, 0x41}));
}

TEST_F(CommandFrameTest, CancelledQuestionsEndTheCommandQuietly) {
    frame.Compress(Kind::Data);
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"ChooseInputFile", "ChooseInputFile"}));

    ui.calls.clear();
    WriteFile(dir.File("in"), {0x41, 0x42});
    ui.input = dir.File("in");
    frame.Compress(Kind::Data); // save question cancelled
    EXPECT_EQ(ui.calls, kCompressCalls);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path(), dir.File("in"));
    EXPECT_EQ(frame.PackedLength(), 3); // the packed bytes stay with the frame
    EXPECT_EQ(ByteArray(frame.PackedBytes().begin(), frame.PackedBytes().end()), (ByteArray{1, 0x41, 0x42}));
}

TEST_F(CommandFrameTest, DecompressUnpacksTheBlockAtTheOffsetAndReports) {
    ByteArray original;
    for (int i = 0; i < 36; ++i)
        original.push_back(static_cast<std::uint8_t>(i));
    const ByteArray packed = Pack(original, Kind::Data);
    ASSERT_EQ(packed.size(), 37U);
    WriteFile(dir.File("archive"), Concat({Repeat(0x55, 0x1F0), packed, Repeat(0x99, 50)}));

    ui.input = dir.File("archive");
    ui.output = dir.File("unpacked");
    ui.offsetText = "$1F0";
    ui.sizeText = "36";
    ui.onChooseOutput = [&] { EXPECT_TRUE(frame.InStreamOpen() && frame.CodecAlive()); };
    ui.onShowReport = [&] { EXPECT_TRUE(frame.InStreamOpen() && frame.CodecAlive()); };
    frame.Decompress(Kind::Data);

    EXPECT_EQ(ReadFile(dir.File("unpacked")), original);
    EXPECT_EQ(ui.calls, kDecompressCalls);
    const std::string expected = "Размер архива - 37 байт\r\nАрхив находятся в интервале - $0001F0 - $000214";
    ASSERT_EQ(ui.shown.size(), 1U);
    EXPECT_EQ(ui.shown[0].text, expected);
    ASSERT_EQ(ui.clipboard.size(), 1U);
    EXPECT_EQ(ui.clipboard[0].text, expected);
    EXPECT_FALSE(frame.InStreamOpen() || frame.CodecAlive());
    EXPECT_EQ(frame.InLength(), 0x1F0 + 37 + 50 - 0x1F0);
}

TEST_F(CommandFrameTest, StartingEntriesUnpackOneByteAtTheStart) {
    WriteFile(dir.File("archive"), {0x00, 0x7A, 0x33});
    ui.input = dir.File("archive");
    ui.output = dir.File("out");
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("out")), (ByteArray{0x7A}));
    EXPECT_EQ(ui.shown.at(0).text,
              "Размер архива - 2 байт\r\nАрхив находятся в интервале - $000000 - $000001");
}

TEST_F(CommandFrameTest, DecompressAppendsToAnExistingFileAndCreatesANewOne) {
    WriteFile(dir.File("archive"), {0xFE, 0x41, 0x01, 0x42, 0x43});
    ui.input = dir.File("archive");
    ui.sizeText = "5";
    ui.output = dir.File("new");
    frame.Decompress(Kind::Data);
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("new")),
              Concat({{0x41, 0x41, 0x41, 0x42, 0x43}, {0x41, 0x41, 0x41, 0x42, 0x43}}));

    frame.SetReplaceExistingOutput(true);
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("new")), (ByteArray{0x41, 0x41, 0x41, 0x42, 0x43}));
}

TEST_F(CommandFrameTest, CancelledSaveStillReports) {
    WriteFile(dir.File("archive"), {0xFE, 0x41});
    ui.input = dir.File("archive");
    ui.sizeText = "3";
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ui.calls, kDecompressCalls);
    EXPECT_EQ(ui.shown.at(0).text,
              "Размер архива - 2 байт\r\nАрхив находятся в интервале - $000000 - $000001");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(CommandFrameTest, SizeZeroUnpacksNothing) {
    WriteFile(dir.File("archive"), {0xFE, 0x41});
    WriteFile(dir.File("existing"), {1, 2, 3});
    ui.input = dir.File("archive");
    ui.sizeText = "0";
    ui.output = dir.File("existing");
    frame.Decompress(Kind::Data);
    ui.output = dir.File("fresh");
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("existing")), (ByteArray{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("fresh")));
    EXPECT_TRUE(ReadFile(dir.File("fresh")).empty());
    EXPECT_EQ(frame.UnpackResult(), 0U);
    EXPECT_EQ(ui.shown.at(1).text,
              "Размер архива - 0 байт\r\nАрхив находятся в интервале - $000000 - $FFFFFFFF");
}

TEST_F(CommandFrameTest, TheReadWindowIsAtMost16383Bytes) {
    const std::int64_t n = 20'000;
    WriteFile(dir.File("big"), Repeat(0x11, static_cast<std::size_t>(n)));
    ui.input = dir.File("big");
    ui.sizeText = "0";
    const std::vector<std::pair<std::int64_t, std::int32_t>> windows{{0, 16'383}, {n - 10, 10}, {n, 0}};
    for (const auto& [offset, length] : windows) {
        ui.offsetText = std::to_string(offset);
        frame.Decompress(Kind::Data);
        EXPECT_EQ(frame.InLength(), length) << "offset " << offset;
    }
    ui.offsetText = std::to_string(n + 1);
    EXPECT_THROW(frame.Decompress(Kind::Data), ERangeError);
}

TEST_F(CommandFrameTest, ABlockEndingAtTheWindowIsUnpacked) {
    // 127 literal packets of 129 bytes reach exactly the 16,383rd byte.
    ByteArray packed;
    for (int p = 0; p < 127; ++p) {
        packed.push_back(0x7F);
        for (int i = 0; i < 128; ++i)
            packed.push_back(static_cast<std::uint8_t>(i));
    }
    ASSERT_EQ(packed.size(), 16'383U);
    WriteFile(dir.File("archive"), Concat({packed, {0xFF, 0x00}}));
    ui.input = dir.File("archive");
    ui.output = dir.File("out");
    ui.sizeText = std::to_string(127 * 128);
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("out")).size(), 127U * 128U);
    EXPECT_EQ(PackedPart(frame.UnpackResult()), 16'383);

    ui.sizeText = std::to_string(127 * 128 + 2); // the packet after the window is not read
    EXPECT_THROW(frame.Decompress(Kind::Data), EAccessViolation);
}

// Every failure ends its command with the exact message; no report is shown,
// no stream stays open, and an existing output keeps its content.
struct Failure {
    const char* name;
    Kind group;
    bool compress;
    std::function<void(const TempDir&, ScriptedFrontEnd&)> setUp;
    std::function<std::string(const TempDir&)> message;
};

class CommandFailure : public CommandFrameTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CommandFailure, EndsWithItsMessage) {
    const Failure& f = GetParam();
    WriteFile(dir.File("archive"), {0xFE, 0x41, 0x00, 0x42});
    WriteFile(dir.File("existing"), {1, 2, 3});
    ui.input = dir.File("archive");
    ui.output = dir.File("existing");
    ui.sizeText = "4";
    f.setUp(dir, ui);
    std::string message = "no error";
    try {
        if (f.compress) {
            frame.Compress(f.group);
        } else {
            frame.Decompress(f.group);
        }
    } catch (const velmor::Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, f.message(dir));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(ui.clipboard.empty());
    EXPECT_FALSE(frame.InStreamOpen() || frame.OutStreamOpen() || frame.CodecAlive());
    if (ui.output == dir.File("existing") && !f.compress) {
        EXPECT_EQ(ReadFile(dir.File("existing")), (ByteArray{1, 2, 3}));
    }
}

auto Fixed(std::string text) {
    return [text](const TempDir&) { return text; };
}
std::string FullDiskMessage(const TempDir&) {
    return "Stream write error in file \"" + FullPath("/dev/full") + "\". " + DiskFullText();
}
auto Text(std::string* target, std::string value) { *target = std::move(value); }
const std::string kOverrun(kOverrunMessage);

INSTANTIATE_TEST_SUITE_P(
    Table, CommandFailure,
    ::testing::Values(
        Failure{"MissingInput", Kind::Data, false,
                [](const TempDir& d, ScriptedFrontEnd& u) { u.input = d.File("none"); },
                [](const TempDir& d) {
                    return "Cannot open file \"" + d.File("none") + "\". " + NoSuchFileText();
                }},
        Failure{"MissingInputCompress", Kind::Map, true,
                [](const TempDir& d, ScriptedFrontEnd& u) { u.input = d.File("none"); },
                [](const TempDir& d) {
                    return "Cannot open file \"" + d.File("none") + "\". " + NoSuchFileText();
                }},
        Failure{"BadOffsetNamedFirst", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) {
                    Text(&u.offsetText, "1F0");
                    Text(&u.sizeText, "zz");
                },
                Fixed("'1F0' is not a valid integer value")},
        Failure{"BadSize", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "496 "); },
                Fixed("'496 ' is not a valid integer value")},
        Failure{"NegativeOffset", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.offsetText, "-$10"); },
                Fixed("Range check error")},
        Failure{"NegativeSize", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "-1"); },
                Fixed("Range check error")},
        Failure{"SizeAbove65535", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "$10000"); },
                Fixed("Range check error")},
        Failure{"OffsetBeyondTheEnd", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.offsetText, "5"); },
                Fixed("Range check error")},
        Failure{"DataBlockCutShort", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "5"); }, Fixed(kOverrun)},
        Failure{"MapBlockCutShort", Kind::Map, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "2240"); }, Fixed(kOverrun)},
        Failure{"MapSizeBelowTheGrid", Kind::Map, false,
                [](const TempDir&, ScriptedFrontEnd& u) { Text(&u.sizeText, "2239"); },
                Fixed(ErrorText(ErrorCode::MapSizeTooSmall))},
        Failure{"MapFileShorterThanTheGrid", Kind::Map, true, [](const TempDir&, ScriptedFrontEnd&) {},
                Fixed(ErrorText(ErrorCode::MapFileTooShort))},
        Failure{"ReadOnlyOutput", Kind::Data, false,
                [](const TempDir& d, ScriptedFrontEnd&) {
                    std::filesystem::permissions(d.Path() / "existing", std::filesystem::perms::owner_read);
                },
                [](const TempDir& d) {
                    return "Cannot open file \"" + d.File("existing") + "\". " + ReadOnlyText();
                }},
        Failure{"ReadOnlyOutputCompress", Kind::Data, true,
                [](const TempDir& d, ScriptedFrontEnd&) {
                    std::filesystem::permissions(d.Path() / "existing", std::filesystem::perms::owner_read);
                },
                [](const TempDir& d) {
                    return "Cannot create file \"" + d.File("existing") + "\". " + ReadOnlyText();
                }},
        Failure{"MissingFolder", Kind::Data, false,
                [](const TempDir& d, ScriptedFrontEnd& u) { u.output = d.File("no") + "/out"; },
                [](const TempDir& d) {
                    return "Cannot create file \"" + FullPath(d.File("no") + "/out") + "\". " +
                           NoSuchFolderText();
                }},
        Failure{"FullDisk", Kind::Data, false,
                [](const TempDir&, ScriptedFrontEnd& u) { u.output = "/dev/full"; }, FullDiskMessage},
        Failure{"FullDiskCompress", Kind::Data, true,
                [](const TempDir&, ScriptedFrontEnd& u) { u.output = "/dev/full"; }, FullDiskMessage}),
    velmor::testing::ByCaseName());

TEST_F(CommandFrameTest, InputsBeyondThe32BitCountsAreRefusedBeforeTheyAreRead) {
    WriteFile(dir.File("huge"), {});
    // Sparse files: their size is what counts, none of it is read.
    struct Case {
        Kind group;
        std::int64_t size;
        const char* message;
    };
    const Case cases[]{
        {Kind::Map, std::int64_t{1} << 31, ErrorText(ErrorCode::MapInputTooLarge)},
        {Kind::Data, std::int64_t{1} << 31, ErrorText(ErrorCode::DataInputTooLarge)},
        // Fits a 32-bit count, but its largest packed size does not.
        {Kind::Data, block::kMaxDataInputSize + 1, ErrorText(ErrorCode::DataInputTooLarge)},
    };
    for (const auto& [group, size, message] : cases) {
        std::filesystem::resize_file(dir.File("huge"), 0);
        std::filesystem::resize_file(dir.File("huge"), static_cast<std::uintmax_t>(size));
        ui.input = dir.File("huge");
        ui.output = dir.File("out");
        try {
            frame.Compress(group);
            ADD_FAILURE() << "accepted " << size << " bytes";
        } catch (const ELimitError& error) {
            EXPECT_STREQ(error.what(), message);
        }
        EXPECT_TRUE(frame.InBuffer().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
}

TEST_F(CommandFrameTest, TheWindowCarriesOnAfterAFailure) {
    WriteFile(dir.File("archive"), {0xFE, 0x41});
    ui.input = dir.File("archive");
    ui.output = dir.File("out");
    ui.offsetText = "nonsense";
    EXPECT_THROW(frame.Decompress(Kind::Data), EConvertError);
    ui.offsetText = "0";
    ui.sizeText = "3";
    frame.Decompress(Kind::Data);
    EXPECT_EQ(ReadFile(dir.File("out")), (ByteArray{0x41, 0x41, 0x41}));
}

struct MapCase {
    const char* name;
    std::function<std::uint16_t(int, int)> cell;
    std::size_t packedSize;
};

class MapRoundTrip : public CommandFrameTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapRoundTrip, PacksColumnByColumnAndRestoresTheGrid) {
    const ByteArray grid = Grid(GetParam().cell);
    const ByteArray packed = Pack(grid, Kind::Map);
    if (GetParam().packedSize != 0) {
        ASSERT_EQ(packed.size(), GetParam().packedSize);
    }

    WriteFile(dir.File("archive"), Concat({Repeat(0xAA, 100), packed, Repeat(0xBB, 7)}));
    ui.input = dir.File("archive");
    ui.output = dir.File("map");
    ui.offsetText = "100";
    ui.sizeText = "$8C0";
    frame.Decompress(Kind::Map);

    ByteArray cleared = grid; // bit 15 of every word comes back cleared
    for (std::size_t i = 0; i < cleared.size(); i += 2)
        cleared[i] &= 0x7F;
    EXPECT_EQ(ReadFile(dir.File("map")), cleared);
    EXPECT_EQ(ui.shown.at(0).text, "Размер архива - " + std::to_string(packed.size()) +
                                       " байт\r\nАрхив находятся в интервале - $000064 - $" +
                                       IntToHex(100 + static_cast<std::int64_t>(packed.size()) - 1, 6));
}

INSTANTIATE_TEST_SUITE_P(
    Grids, MapRoundTrip,
    ::testing::Values(
        MapCase{"Zeros", [](int, int) { return std::uint16_t{0}; }, 280},
        MapCase{"CodecOrderCounter", [](int r, int c) { return static_cast<std::uint16_t>(28 * c + r); },
                280},
        MapCase{"RowOrderCounter", [](int r, int c) { return static_cast<std::uint16_t>(40 * r + c); }, 2170},
        MapCase{"Bit15Set",
                [](int r, int c) { return static_cast<std::uint16_t>(0x8000 | ((r * 7 + c) % 5)); },
                0 /* not checked */}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST_F(CommandFrameTest, OnlyTheGridOfALongerMapFileIsPacked) {
    // Bytes after the grid reach the codec as zero words: 1,120 grid words
    // of 0 (280 bytes) and 8 more zero words coded 1 0 (2 more bytes).
    const ByteArray packed = Pack(Concat({ByteArray(kMapBytes, 0), Repeat(0x77, 16)}), Kind::Map);
    EXPECT_EQ(packed.size(), 282U);
    EXPECT_EQ(packed, Concat({{0xEA}, Repeat(0xAA, 281)}));
}

TEST_F(CommandFrameTest, MapOutputBeyondTheGridIsZero) {
    // An earlier data command leaves non-zero bytes in OutBuffer.
    WriteFile(dir.File("runs"), {0x81, 0x77, 0x81, 0x77});
    ui.input = dir.File("runs");
    ui.sizeText = "256";
    frame.Decompress(Kind::Data);

    const ByteArray grid = Grid([](int r, int c) { return static_cast<std::uint16_t>(r + c); });
    // The 30 words after the grid are unpacked too (from the literal codes
    // that the zero bytes after the map stand for) but never reach the output.
    WriteFile(dir.File("archive"), Concat({Pack(grid, Kind::Map), Repeat(0x00, 64)}));
    WriteFile(dir.File("existing"), {5, 6});
    ui.input = dir.File("archive");
    ui.output = dir.File("existing");
    ui.sizeText = "2300";
    frame.Decompress(Kind::Map);
    EXPECT_EQ(ReadFile(dir.File("existing")), Concat({{5, 6}, grid, ByteArray(60, 0)}));
    EXPECT_EQ(UnpackedPart(frame.UnpackResult()), 2300);
}

} // namespace
} // namespace velmor::frame
