// The project file: what a valid table gives, and every refusal with its
// message, which names the project file, the line and column, and the block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/ProjectFile.h"

namespace velmor::project {
namespace {

ProjectTable Load(const std::string& text) { return LoadProject(text, "game.toml"); }

TEST(ProjectFile, AValidTableGivesItsBlocksWithTheirDefaults) {
    const ProjectTable table = Load(R"(file = "data/GAME.DAT"

[[block]]
name = "title"
offset = 0x1F0
size = 225
room = 40

[[block]]
name = "Level 1"
kind = "map"
offset = "$258"

[[block]]
name = "tiles.v2"
kind = "data"
offset = " +496"
size = "$10"
)");
    EXPECT_EQ(table.projectName, "game.toml");
    EXPECT_EQ(table.file, "data/GAME.DAT");
    EXPECT_EQ(table.folder, "blocks");
    ASSERT_EQ(table.blocks.size(), 3U);

    const BlockEntry& title = table.blocks[0];
    EXPECT_EQ(title.name, "title");
    EXPECT_EQ(title.kind, BlockKind::Data);
    EXPECT_EQ(title.offset, 0x1F0);
    EXPECT_EQ(title.size, 225);
    EXPECT_EQ(title.room, 40);
    EXPECT_EQ(title.place.line, 3U);
    EXPECT_EQ(title.place.column, 1U);

    const BlockEntry& level = table.blocks[1];
    EXPECT_EQ(level.kind, BlockKind::Map);
    EXPECT_EQ(level.offset, 0x258);
    EXPECT_EQ(level.size, 2240);
    EXPECT_FALSE(level.room.has_value());
    EXPECT_EQ(level.place.line, 9U);

    EXPECT_EQ(table.blocks[2].offset, 496);
    EXPECT_EQ(table.blocks[2].size, 16);

    EXPECT_EQ(BlockPlace(table, level), "game.toml:9:1: block \"Level 1\"");
    EXPECT_EQ(BlockFilePath(table, level), "blocks/Level 1.bin");
}

// Disc images of 4 GiB and more hold blocks too: offsets are 64-bit counts,
// as integers and in the window's syntax (as find writes them).
TEST(ProjectFile, OffsetsReachPastFourGiB) {
    const ProjectTable table =
        Load("file = \"DISC.ISO\"\n[[block]]\nname = \"a\"\noffset = 0x1000001F0\nsize = 1\n"
             "[[block]]\nname = \"b\"\noffset = \"$1000001F0\"\nsize = 1\n"
             "[[block]]\nname = \"c\"\noffset = \"$FFFFFFFF\"\nsize = 1\n");
    EXPECT_EQ(table.blocks[0].offset, 0x1'0000'01F0LL);
    EXPECT_EQ(table.blocks[1].offset, 0x1'0000'01F0LL);
    EXPECT_EQ(table.blocks[2].offset, 0xFFFF'FFFFLL);
}

TEST(ProjectFile, TheFolderMayBeNamedAndABlocklessProjectIsEmpty) {
    const ProjectTable table = Load("file = \"../GAME.DAT\"\nfolder = \"work/unpacked/\"\n");
    EXPECT_EQ(table.file, "../GAME.DAT");
    EXPECT_EQ(table.folder, "work/unpacked/");
    EXPECT_TRUE(table.blocks.empty());
    BlockEntry block;
    block.name = "a";
    EXPECT_EQ(BlockFilePath(table, block), "work/unpacked/a.bin");
    EXPECT_EQ(BlockFilePath(Load("file = \"G\"\nfolder = \".\"\n"), block), "a.bin");
}

struct Refusal {
    const char* name;
    std::string text;
    std::string message;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class ProjectFileRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ProjectFileRefusal, NamesThePlaceAndTheBlock) {
    try {
        Load(GetParam().text);
        FAIL() << "loaded";
    } catch (const EProjectError& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

const std::string kFile = "file = \"GAME.DAT\"\n";
// A block's table from line 2 on, with its keys.
std::string Block(const std::string& keys) { return kFile + "[[block]]\n" + keys; }

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectFileRefusal,
    ::testing::Values(
        Refusal{"NotToml", "file = \"GAME.DAT\"\nfile = \"B\"\n",
                "game.toml:2:8: not a valid TOML file: Error while parsing key-value pair: cannot redefine "
                "existing "
                "string 'file'"},
        Refusal{"MissingFile", "[[block]]\nname = \"a\"\noffset = 0\nsize = 1\n",
                "game.toml:1:1: the key \"file\" is missing: it names the file that holds the blocks"},
        Refusal{"UnknownTopKey", kFile + "blocks = 3\n",
                "game.toml:2:1: unknown key \"blocks\" (a project has file, folder, [[block]] and [[free]] "
                "tables)"},
        Refusal{"FileNotAString", "file = 3\n", "game.toml:1:8: file must be a string, not an integer"},
        Refusal{"AbsoluteFile", "file = \"/etc/passwd\"\n",
                "game.toml:1:8: file \"/etc/passwd\": it is not relative to the project file's folder"},
        Refusal{"DriveFile", "file = \"C:GAME.DAT\"\n",
                "game.toml:1:8: file \"C:GAME.DAT\": it is not relative to the project file's folder"},
        Refusal{"BackslashFile", "file = 'data\\GAME.DAT'\n",
                "game.toml:1:8: file \"data\\GAME.DAT\": it holds \\: write / between folders"},
        Refusal{"FolderLeaves", kFile + "folder = \"work/../../x\"\n",
                "game.toml:2:10: folder \"work/../../x\": it leads out of the project file's folder"},
        Refusal{"EmptyFolder", kFile + "folder = \"\"\n", "game.toml:2:10: folder \"\": it is empty"},
        Refusal{"BlockNotTables", kFile + "block = [1, 2]\n",
                "game.toml:2:9: block must be a list of [[block]] tables"},
        Refusal{"BlockOneTable", kFile + "[block]\nname = \"a\"\n",
                "game.toml:2:1: block must be a list of [[block]] tables"},
        Refusal{"MissingName", Block("offset = 0\nsize = 1\n"),
                "game.toml:2:1: block 1: the key \"name\" is missing"},
        Refusal{"NameNotAString", Block("name = 7\n"),
                "game.toml:3:8: block 1: name must be a string, not an integer"},
        Refusal{"NameWithSlash", Block("name = \"../up\"\n"),
                "game.toml:3:8: block 1: name \"../up\" is not a plain file name: a name may not hold / \\ : "
                "* ? \" "
                "< > | or control characters"},
        Refusal{"NameWithBackslash", Block("name = 'a\\b'\n"),
                "game.toml:3:8: block 1: name \"a\\b\" is not a plain file name: a name may not hold / \\ : "
                "* ? \" "
                "< > | or control characters"},
        Refusal{"NameDotDot", Block("name = \"..\"\n"),
                "game.toml:3:8: block 1: name \"..\" is not a plain file name: a name may not start or end "
                "with a "
                "space, nor end with a dot"},
        Refusal{"NameEmpty", Block("name = \"\"\n"),
                "game.toml:3:8: block 1: name \"\" is not a plain file name: the name is empty"},
        Refusal{"NameOfADevice", Block("name = \"Con.old\"\n"),
                "game.toml:3:8: block 1: name \"Con.old\" is not a plain file name: Windows keeps the name "
                "\"con\" "
                "for a device"},
        Refusal{"UnknownBlockKey", Block("name = \"title\"\noffset = 0\nsise = 3\n"),
                "game.toml:5:1: block \"title\": unknown key \"sise\" (a block has name, kind, offset, size, "
                "room, pointers and view)"},
        Refusal{"BadKind", Block("name = \"title\"\nkind = \"text\"\n"),
                "game.toml:4:8: block \"title\": kind must be \"data\" or \"map\", not \"text\""},
        Refusal{"MissingOffset", Block("name = \"title\"\nsize = 3\n"),
                "game.toml:2:1: block \"title\": the key \"offset\" is missing"},
        Refusal{"MissingDataSize", Block("name = \"title\"\noffset = 0\n"),
                "game.toml:2:1: block \"title\": the key \"size\" is missing: a data block needs it"},
        Refusal{"NegativeOffset", Block("name = \"title\"\noffset = \"-$10\"\nsize = 1\n"),
                "game.toml:4:10: block \"title\": offset \"-$10\" is out of range (allowed: 0 to "
                "9007199254740991)"},
        Refusal{"HugeOffset", Block("name = \"title\"\noffset = 0x20000000000000\nsize = 1\n"),
                "game.toml:4:10: block \"title\": offset 9007199254740992 is out of range (allowed: 0 to "
                "9007199254740991)"},
        Refusal{"OffsetNotANumber", Block("name = \"title\"\noffset = \"$1G\"\nsize = 1\n"),
                "game.toml:4:10: block \"title\": offset: '$1G' is not a valid integer value"},
        Refusal{
            "OffsetFloat", Block("name = \"title\"\noffset = 1.5\nsize = 1\n"),
            "game.toml:4:10: block \"title\": offset must be an integer or a number in the window's syntax "
            "(\"$1F0\"), not a floating-point number"},
        Refusal{"DataSizeZero", Block("name = \"title\"\noffset = 0\nsize = 0\n"),
                "game.toml:5:8: block \"title\": size 0 is out of range (allowed: 1 to 65535)"},
        Refusal{"DataSizeTooLarge", Block("name = \"title\"\noffset = 0\nsize = 65536\n"),
                "game.toml:5:8: block \"title\": size 65536 is out of range (allowed: 1 to 65535)"},
        Refusal{"MapSizeOtherThanTheGrid", Block("name = \"m\"\nkind = \"map\"\noffset = 0\nsize = 2242\n"),
                "game.toml:6:8: block \"m\": size 2242 is out of range (it must be 2240: a map block is its "
                "grid)"},
        Refusal{
            "RoomTooLarge", Block("name = \"title\"\noffset = 0\nsize = 5\nroom = 16384\n"),
            "game.toml:6:8: block \"title\": room 16384 is out of range (allowed: 1 to 16383: a block lies "
            "within the 16383 bytes from its offset)"},
        Refusal{"SameName",
                Block("name = \"a\"\noffset = 0\nsize = 1\n[[block]]\nname = \"a\"\noffset = 9\nsize = 1\n"),
                "game.toml:7:8: block \"a\": the name is taken by block \"a\" at line 2"},
        Refusal{"SameNameOtherCase",
                Block("name = \"Title\"\noffset = 0\nsize = 1\n[[block]]\nname = \"title\"\noffset = 9\nsize "
                      "= 1\n"),
                "game.toml:7:8: block \"title\": the name is taken by block \"Title\" at line 2 (names that "
                "differ "
                "only in letter case name the same file)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Two blocks whose names are one file on some system, or a name that is no
// file of its own there: the second name (or the only one) is refused.
struct Collision {
    const char* name;
    std::string first; // empty: only second
    std::string second;
    std::string why;
};

void PrintTo(const Collision& c, std::ostream* os) { *os << c.name; }

class NameCollision : public ::testing::TestWithParam<Collision> {};

TEST_P(NameCollision, IsRefusedAtTheSecondName) {
    const Collision& c = GetParam();
    std::string text = kFile;
    if (!c.first.empty()) text += "[[block]]\nname = \"" + c.first + "\"\noffset = 0\nsize = 1\n";
    text += "[[block]]\nname = \"" + c.second + "\"\noffset = 9\nsize = 1\n";
    try {
        Load(text);
        FAIL() << "loaded";
    } catch (const EProjectError& e) {
        EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
    }
}

const std::string kTakenAtLine2 = "the name is taken by block ";

INSTANTIATE_TEST_SUITE_P(
    Names, NameCollision,
    ::testing::Values(
        Collision{
            "UmlautCase", "\u00C4", "\u00E4",
            kTakenAtLine2 +
                "\"\u00C4\" at line 2 (names that differ only in letter case or in how a letter is spelt"},
        Collision{"ComposedAndDecomposed", "caf\u00E9", "cafe\u0301", kTakenAtLine2},
        Collision{"DecomposedCapital", "CAF\u00C9", "cafe\u0301", kTakenAtLine2},
        Collision{"SharpS", "STRASSE", "stra\u00DFe", kTakenAtLine2},
        Collision{"Greek", "\u03A3\u039F\u03A6\u0399\u0391", "\u03C3\u03BF\u03C6\u03B9\u03B1", kTakenAtLine2},
        Collision{"CombiningOrder", "a\u0301\u0323", "a\u0323\u0301", kTakenAtLine2},
        Collision{"ShortForm", "", "TITLE~1", "Windows may give another file the short name \"TITLE~1\""},
        Collision{"ShortFormWithExtension", "", "level~12.old", "short name \"level~12\""},
        Collision{"ConsoleIn", "", "CONIN$", "Windows keeps the name \"conin$\" for a device"},
        Collision{"ConsoleOut", "", "conout$.txt", "Windows keeps the name \"conout$\" for a device"},
        Collision{"SuperscriptPort", "", "COM\u00B9", "Windows keeps the name \"com\u00B9\" for a device"},
        Collision{"SuperscriptPrinter", "", "lpt\u00B3.bin",
                  "Windows keeps the name \"lpt\u00B3\" for a device"}),
    [](const ::testing::TestParamInfo<Collision>& info) { return std::string(info.param.name); });

TEST(ProjectFile, DifferentNamesStayApart) {
    const ProjectTable table = Load(kFile + "[[block]]\nname = \"\u00E4\"\noffset = 0\nsize = 1\n"
                                            "[[block]]\nname = \"a\"\noffset = 9\nsize = 1\n"
                                            "[[block]]\nname = \"TITLE~A\"\noffset = 19\nsize = 1\n"
                                            "[[block]]\nname = \"COM10\"\noffset = 29\nsize = 1\n");
    EXPECT_EQ(table.blocks.size(), 4U);
}

// A block whose file would be the project's file or the project file itself.
TEST(ProjectFile, ABlockFileThatIsTheProjectsFileOrTableIsRefused) {
    struct Case {
        const char* name;
        std::string projectName;
        std::string text;
        std::string message;
    };
    const std::string block = "[[block]]\nname = \"rom\"\noffset = 0\nsize = 1\n";
    const std::vector<Case> cases = {
        {"file in the project's folder", "game.toml", "file = \"rom.bin\"\nfolder = \".\"\n" + block,
         "game.toml:3:1: block \"rom\": its block file \"rom.bin\" is the project's file \"rom.bin\" (line "
         "1), "
         "which extract would write over: rename the block or set folder"},
        {"file in the block folder", "game.toml", "file = \"blocks/rom.bin\"\n" + block,
         "game.toml:2:1: block \"rom\": its block file \"blocks/rom.bin\" is the project's file"},
        {"spelt otherwise", "game.toml", "file = \"./Blocks//x/../ROM.BIN\"\n" + block,
         "block \"rom\": its block file \"blocks/rom.bin\" is the project's file \"./Blocks//x/../ROM.BIN\""},
        {"the table", "work/rom.bin", "file = \"GAME.DAT\"\nfolder = \"./\"\n" + block,
         "work/rom.bin:3:1: block \"rom\": its block file \"rom.bin\" is this project file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LoadProject(c.text, c.projectName);
            ADD_FAILURE() << "loaded";
        } catch (const EProjectError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

TEST(ProjectFile, EveryProblemOfATableComesInOneRunInTheOrderOfTheirPlaces) {
    try {
        Load("folder = \"../x\"\n"
             "[[block]]\nname = \"a\"\noffset = 0\nsise = 1\n"
             "[[block]]\nname = \"b\"\noffset = 0\nsize = 1\n"
             "[[block]]\nname = \"c\"\noffset = -1\nsize = 1\n");
        FAIL() << "loaded";
    } catch (const EProjectTableError& e) {
        EXPECT_EQ(
            e.Problems(),
            (std::vector<std::string>{
                "game.toml:1:1: the key \"file\" is missing: it names the file that holds the blocks",
                "game.toml:1:10: folder \"../x\": it leads out of the project file's folder",
                "game.toml:5:1: block \"a\": unknown key \"sise\" (a block has name, kind, offset, "
                "size, room, pointers and view)",
                "game.toml:12:10: block \"c\": offset -1 is out of range (allowed: 0 to 9007199254740991)"}));
        EXPECT_EQ(e.Message().find('\n'), e.Problems()[0].size());
    }
}

} // namespace
} // namespace velmor::project
