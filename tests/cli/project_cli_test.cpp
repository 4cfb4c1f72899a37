// extract, check and build end to end: a project over a file of data and map
// blocks (one packed otherwise than the window packs it) extracts, checks,
// rebuilds untouched to the identical file, rebuilds edited blocks, refuses
// a misfit with nothing written, and never overwrites an edited block file
// without --force.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProjectFixture.h"
#include "SystemErrors.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

class Project : public ::testing::Test, public ProjectFixture {
protected:
    ToolRun Run(std::vector<std::string> args) {
        args.push_back(projectFile);
        return RunTool(args);
    }

    void Extract() { ASSERT_EQ(Run({"extract"}).exitCode, 0); }


    // The edits of a worked session: a byte of title, the runs of another
    // byte (the window's packing does not fit), a word of the map.
    void Edit() {
        Bytes t = title;
        t[70] = 'X';
        WriteFile(Block("title"), t);
        WriteFile(Block("runs"), Repeat('B', 129));
        Bytes g = grid;
        g[2 * 39 + 1] = 9; // row 1, column 40: 7 becomes 9
        WriteFile(Block("level"), g);
    }

    const std::string newFile = dir.File("NEW.DAT");
};

TEST_F(Project, ExtractsChecksAndRebuildsUntouchedToTheIdenticalFile) {
    const ToolRun extract = Run({"extract"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(extract.err, "");
    EXPECT_EQ(extract.out, ToolText("title  data  $0001F0 - $00021C     45 bytes  room    45  written\n"
                                    "runs   data  $000220 - $000221      2 bytes  room     2  written\n"
                                    "level  map   $000227 - $000340    282 bytes  room   290  written\n"
                                    "3 blocks: 3 written, 0 unchanged, 0 kept, in blocks\n"));
    EXPECT_EQ(ReadFile(Block("title")), title);
    EXPECT_EQ(ReadFile(Block("runs")), runs);
    EXPECT_EQ(ReadFile(Block("level")), grid);
    EXPECT_EQ(ReadFile(Block("level")),
              Unpack(gameFile, levelAt, 2240, true)); // as decompress --map writes it

    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(
        check.out,
        ToolText(
            "title  data  $0001F0 - $00021C     45 bytes  room    45  untouched, the window packs it the "
            "same\n"
            "runs   data  $000220 - $000221      2 bytes  room     2  untouched, packed otherwise than the "
            "window packs it: its bytes stay\n"
            "level  map   $000227 - $000340    282 bytes  room   290  untouched, the window packs it the "
            "same\n"
            "3 blocks checked: 0 blocks edited, 3 untouched; every block fits its room\n"));

    const ToolRun build = Run({"build", "--output", newFile});
    EXPECT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(ReadFile(newFile), original);
    EXPECT_EQ(ReadFile(gameFile), original);
    EXPECT_NE(build.out.find(ToolText("Wrote " + newFile +
                                      ": 0 blocks edited, 3 untouched; 0 bytes changed from "
                                      "GAME.DAT\n")),
              std::string::npos)
        << build.out;

    // A second extract finds every block file as it is.
    const ToolRun again = Run({"extract"});
    EXPECT_NE(again.out.find("3 blocks: 0 written, 3 unchanged, 0 kept, in blocks"), std::string::npos);
}

TEST_F(Project, EditedBlocksAreRebuiltTheShortestPackingWhereTheWindowsDoesNotFit) {
    Extract();
    Edit();
    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(
        check.out.find(
            "runs   data  $000220 - $000221      2 bytes  room     2  edited: 2 bytes, shortest packing "
            "(the window's does not fit)"),
        std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(
                  "title  data  $0001F0 - $00021C     45 bytes  room    45  edited: 45 bytes, the window's "
                  "packing"),
              std::string::npos)
        << check.out;

    const ToolRun build = Run({"build", "--output", newFile});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const Bytes rebuilt = ReadFile(newFile);
    EXPECT_EQ(ReadFile(gameFile), original);
    EXPECT_EQ(Unpack(newFile, titleAt, 225), ReadFile(Block("title")));
    EXPECT_EQ(Unpack(newFile, runsAt, 129), Repeat('B', 129));
    EXPECT_EQ(Unpack(newFile, levelAt, 2240, true), ReadFile(Block("level")));
    EXPECT_EQ(Bytes(rebuilt.begin() + runsAt, rebuilt.begin() + runsAt + 2), Hex("80 42"));
    // Outside the blocks every byte stays; the map grew into its room.
    EXPECT_EQ(rebuilt.size(), original.size());
    EXPECT_EQ(Bytes(rebuilt.end() - 30, rebuilt.end()), Repeat(0x44, 30));

    // In place gives the same bytes, and then the file holds the edits.
    const ToolRun inPlace = Run({"build", "--in-place"});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_EQ(ReadFile(gameFile), rebuilt);
    EXPECT_NE(inPlace.out.find("Changed "), std::string::npos);
    EXPECT_NE(Run({"check"}).out.find("0 blocks edited, 3 untouched"), std::string::npos);
}

TEST_F(Project, BestPacksEveryEditedBlockShortest) {
    Extract();
    Edit();
    const ToolRun build = Run({"build", "--best", "--output", newFile});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_NE(build.out.find(ToolText(
                  "title  data  $0001F0 - $00021C     45 bytes  room    45  edited: 45 bytes, shortest "
                  "packing\n")),
              std::string::npos)
        << build.out;
    EXPECT_EQ(Unpack(newFile, titleAt, 225), ReadFile(Block("title")));
}

TEST_F(Project, AMisfitIsRefusedWithEveryOvershootNamedAndNothingWritten) {
    Extract();
    Edit();
    Bytes distinct(129);
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<std::uint8_t>(i);
    WriteFile(Block("runs"), distinct);
    Bytes level = grid;
    for (std::size_t i = 0; i < level.size(); i += 2)
        level[i + 1] ^= 0x55;
    WriteFile(Block("level"), level);

    const std::string patch = dir.File("game.bps");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"build", "--output", newFile},
                                                 {"build", "--in-place"},
                                                 {"build", "--patch", patch},
                                                 {"build", "--dry-run", "--in-place"}}) {
        SCOPED_TRACE(args.back());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(ToolErrorLine(projectFile +
                                             ":8:1: block \"runs\": packed in 131 bytes even with the "
                                             "shortest packing, 129 bytes more than its room of 2 bytes; it has no "
                                             "pointers, so it cannot move to free space")),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(projectFile + ":13:1: block \"level\": packed in "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("velmor-rle: 2 blocks of " + projectFile + " cannot be built; "),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(PathFromUtf8(newFile)));
        EXPECT_FALSE(fs::exists(PathFromUtf8(patch)));
        EXPECT_EQ(ReadFile(gameFile), original);
    }
}

TEST_F(Project, ExtractNeverOverwritesAnEditedBlockFileWithoutForce) {
    Extract();
    Bytes edited = title;
    edited[0] = 'E';
    WriteFile(Block("title"), edited);
    fs::remove(PathFromUtf8(Block("runs")));

    const ToolRun kept = Run({"extract"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_NE(
        kept.out.find(ToolText("  kept: blocks/title.bin differs from GAME.DAT (edited?); extract --force " +
                               projectFile + " title replaces it\n")),
        std::string::npos)
        << kept.out;
    EXPECT_NE(kept.out.find("3 blocks: 1 written, 1 unchanged, 1 kept, in blocks"), std::string::npos);
    EXPECT_EQ(ReadFile(Block("title")), edited);
    EXPECT_EQ(ReadFile(Block("runs")), runs);

    // Named after --force, only those blocks' files are replaced.
    WriteFile(Block("runs"), Repeat('B', 129));
    const ToolRun named = RunTool({"extract", "--force", projectFile, "runs"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadFile(Block("title")), edited);
    EXPECT_EQ(ReadFile(Block("runs")), runs);
    EXPECT_NE(RunTool({"extract", "--force", projectFile, "nothing"}).err.find("has no block \"nothing\""),
              std::string::npos);

    const ToolRun forced = Run({"extract", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.out.find(ToolText("  replaced\n")), std::string::npos) << forced.out;
    EXPECT_EQ(ReadFile(Block("title")), title);
}

// Messages a user can act on: each case a table, the command, and what its
// output and errors must hold.
TEST_F(Project, ProblemsAreToldWithTheirPlaceAndWhatToDo) {
    Extract();
    const std::string table = ReadText(projectFile);
    struct Case {
        const char* name;
        std::string table;             // empty: the fixture's
        void (*edit)(Project&);        // before the command, or null
        std::vector<std::string> args; // the project file follows
        int exitCode;
        std::vector<std::string> err; // each found in standard error
        std::vector<std::string> out; // each found in standard output
    };
    const std::vector<Case> cases = {
        {"several table problems in one run",
         "file = \"GAME.DAT\"\n[[block]]\nname = \"a\"\noffset = 0\n[[block]]\nname = \"b\"\nkind = \"x\"\n",
         nullptr,
         {"check"},
         1,
         {projectFile + ":2:1: block \"a\": the key \"size\" is missing",
          projectFile + ":7:8: block \"b\": kind",
          "velmor-rle: 2 problems in " + projectFile + "; nothing done."},
         {}},
        {"a missing file named with its place",
         "file = \"NONE.DAT\"\n",
         nullptr,
         {"extract"},
         1,
         {"velmor-rle: " + projectFile + ":1:8: file \"NONE.DAT\": Cannot open file"},
         {}},
        {"a size that ends inside a packet",
         "file = \"GAME.DAT\"\n[[block]]\nname = \"title\"\noffset = \"$1F0\"\nsize = 90\n",
         nullptr,
         {"check"},
         1,
         {projectFile +
          ":2:1: block \"title\": its size 90 ends inside the literal packet at $0001F2 (unpacked bytes 61 "
          "to 100"},
         {}},
        {"a map block file of another size",
         "",
         [](Project& p) { WriteFile(p.Block("level"), Repeat(1, 2242)); },
         {"check"},
         1,
         {"a map block is its grid, always this size"},
         {}},
        {"a build without edits that writes a patch",
         "",
         nullptr,
         {"build", "--patch", "none.bps"},
         0,
         {},
         {"0 bytes changed: the patch changes nothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(projectFile, c.table.empty() ? table : c.table);
        if (c.edit) c.edit(*this);
        std::vector<std::string> args = c.args;
        if (args.size() > 2) args[2] = dir.File(args[2]);
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& text : c.err)
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        for (const std::string& text : c.out)
            EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
        WriteFile(projectFile, table);
        ASSERT_EQ(Run({"extract", "--force"}).exitCode, 0);
    }
}

TEST_F(Project, AnEditOfABlockWhoseSizeEndsInsideAPacketIsNotPacked) {
    WriteFile(projectFile,
              "file = \"GAME.DAT\"\n[[block]]\nname = \"title\"\noffset = \"$1F0\"\nsize = 90\n");
    Extract();
    Bytes edit = ReadFile(Block("title"));
    edit[61] = 0xF0;
    WriteFile(Block("title"), edit);
    const ToolRun build = Run({"build", "--output", newFile});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_NE(build.err.find("; packing the edit would cut the rest away"), std::string::npos) << build.err;
    EXPECT_FALSE(fs::exists(PathFromUtf8(newFile)));
}

// Offsets of 16 MiB and more: the columns stay in line, and an IPS patch,
// which cannot reach there, fails the dry run as it fails the build.
TEST_F(Project, ABlockPast16MiBKeepsTheColumnsAndFailsAnIpsDryRun) {
    WriteFile(gameFile, Concat({original, Repeat(0, 0x1000000 - original.size()), titlePacked}));
    WriteFile(projectFile,
              ReadText(projectFile) + "[[block]]\nname = \"far\"\noffset = 0x1000000\nsize = 225\n");
    Extract();
    Bytes edit = title;
    edit[61] = 0xF0;
    WriteFile(Block("far"), edit);
    const ToolRun check = Run({"check"});
    EXPECT_NE(
        check.out.find(ToolText("title  data  $00001F0 - $000021C     45 bytes  room    45  untouched")),
        std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(ToolText("far    data  $1000000 - $100002C     45 bytes  room    45  edited")),
              std::string::npos)
        << check.out;
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun);
        std::vector<std::string> args{"build", "--patch", dir.File("far.ips")};
        if (dryRun) args.push_back("--dry-run");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(":18:1: block \"far\" reaches past 16 MiB, which an IPS patch cannot"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(PathFromUtf8(dir.File("far.ips"))));
    }
}

// Names outside ASCII line up by the columns a terminal gives them, not by
// their bytes: Cyrillic letters take two bytes a column, Japanese ones three
// bytes two columns, a combining accent two bytes and no column.
TEST_F(Project, NamesOutsideAsciiKeepTheColumns) {
    std::string table = ReadText(projectFile);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"title\"", "\"заглавие\""},
                                   {"\"runs\"", "\"町の地図\""},
                                   {"\"level\"", "\"cafe\xCC\x81\""}})
        table.replace(table.find(from), from.size(), to);
    WriteFile(projectFile, table);
    const ToolRun extract = Run({"extract"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string lines = ToolText("\n") + extract.out;
    for (const std::string line :
         {"заглавие  data  $0001F0 - ", "町の地図  data  $", "cafe\xCC\x81      map   $"})
        EXPECT_NE(lines.find(ToolText("\n") + line), std::string::npos) << line << "\n" << extract.out;
}

TEST_F(Project, JsonIsOneDocumentOnFailureToo) {
    // A table that does not load: the document holds its problems.
    WriteFile(projectFile, "file = 3\n");
    const ToolRun load = Run({"check", "--format=json"});
    EXPECT_EQ(load.exitCode, 1);
    const auto loaded = nlohmann::json::parse(load.out);
    EXPECT_EQ(loaded["command"], "check");
    EXPECT_EQ(loaded["problems"],
              nlohmann::json::array({projectFile + ":1:8: file must be a string, not an integer"}));
    EXPECT_EQ(loaded["code"], "project_table");

    // An extract that writes nothing marks no block written.
    WriteFile(projectFile, "file = \"GAME.DAT\"\n[[block]]\nname = \"title\"\noffset = 0x1F0\nsize = 225\n"
                           "[[block]]\nname = \"far\"\noffset = 0x10000\nsize = 3\n");
    const ToolRun extract = Run({"extract", "--format=json"});
    EXPECT_EQ(extract.exitCode, 1);
    const auto extracted = nlohmann::json::parse(extract.out);
    EXPECT_EQ(extracted["blocks"][0]["state"], "not_written");
    EXPECT_EQ(extracted["summary"]["written"], 0);
    EXPECT_EQ(extracted["summary"]["not_written"], 1);
}

TEST_F(Project, ABlockThatCannotBeReadStopsEveryCommandBeforeItWrites) {
    WriteFile(projectFile, "file = \"GAME.DAT\"\n[[block]]\nname = \"title\"\noffset = 0x1F0\nsize = 225\n"
                           "[[block]]\nname = \"far\"\noffset = 0x10000\nsize = 3\n");
    const std::string problem = ToolErrorLine(projectFile +
                                              ":6:1: block \"far\": its offset $010000 lies past the end "
                                              "of the file (" +
                                              std::to_string(original.size()) + " bytes)");
    const ToolRun extract = Run({"extract"});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(extract.err, problem + ToolErrorLine("1 block of " + projectFile +
                                                   " cannot be read; no block file written"));
    EXPECT_NE(
        extract.out.find(ToolText("title  data  $0001F0 - $00021C     45 bytes  room    45  not written\n")),
        std::string::npos)
        << extract.out;
    EXPECT_FALSE(fs::exists(PathFromUtf8(dir.File("blocks"))));

    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.err.find(problem), std::string::npos) << check.err;
    EXPECT_NE(
        check.out.find(ToolText("far    data  $010000                ? bytes  room     ?  cannot be read\n")),
        std::string::npos)
        << check.out;
}

TEST_F(Project, RefusalsOfTheCommandLineAndOfTheFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err; // the first line of standard error
    };
    const std::vector<Case> cases = {
        {"no output",
         {"build", projectFile},
         2,
         "velmor-rle: build needs --output FILE, --patch FILE or --in-place."},
        {"two outputs",
         {"build", "--output", newFile, "--in-place", projectFile},
         2,
         "velmor-rle: --output excludes --in-place."},
        {"patch kind",
         {"build", "--patch", dir.File("game.zip"), projectFile},
         2,
         "velmor-rle: --patch " + dir.File("game.zip") +
             ": a patch file ends in .bps or .ips, which names its format."},
        {"output is the file",
         {"build", "--output", gameFile, projectFile},
         1,
         "velmor-rle: --output " + gameFile +
             " is the project's file GAME.DAT: use --in-place to replace it."},
        {"no project",
         {"check", dir.File("none.toml")},
         1,
         "velmor-rle: Cannot open file \"" + dir.File("none.toml") + "\". " + NoSuchFileText() + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.substr(0, run.err.find(kLineEnd)), c.err);
        EXPECT_FALSE(fs::exists(PathFromUtf8(newFile)));
    }
    WriteFile(projectFile, "file = \"GAME.DAT\"\n[[block]]\nname = \"a/b\"\n");
    EXPECT_EQ(Run({"check"}).err,
              ToolErrorLine(projectFile +
                            ":3:8: block 1: name \"a/b\" is not a plain file name: a name may not hold "
                            "/ \\ : * ? \" < > | or control characters"));
}

TEST_F(Project, DryRunTellsAndWritesNothing) {
    Extract();
    Edit();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build", "--dry-run", "--output", newFile},
          {"build", "--dry-run", "--in-place"}}) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("; dry run, nothing written"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(PathFromUtf8(newFile)));
        EXPECT_EQ(ReadFile(gameFile), original);
    }
}

TEST_F(Project, JsonGivesOneDocumentWithEveryBlockAndASummary) {
    Extract();
    Edit();
    const ToolRun check = Run({"check", "--format=json"});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    const auto document = nlohmann::json::parse(check.out);
    EXPECT_EQ(document["command"], "check");
    ASSERT_EQ(document["blocks"].size(), 3U);
    const auto& runsBlock = document["blocks"][1];
    EXPECT_EQ(runsBlock["name"], "runs");
    EXPECT_EQ(runsBlock["kind"], "data");
    EXPECT_EQ(runsBlock["offset"], runsAt);
    EXPECT_EQ(runsBlock["size"], 129);
    EXPECT_EQ(runsBlock["packed_size"], 2);
    EXPECT_EQ(runsBlock["room"], 2);
    EXPECT_EQ(runsBlock["state"], "edited");
    EXPECT_EQ(runsBlock["packing"], "shortest");
    EXPECT_EQ(document["blocks"][2]["kind"], "map");
    EXPECT_EQ(document["summary"]["edited"], 3);
    EXPECT_EQ(document["summary"]["problems"], 0);

    const ToolRun build = Run({"build", "--format=json", "--output", newFile});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const auto built = nlohmann::json::parse(build.out);
    EXPECT_EQ(built["summary"]["written"], newFile);
    EXPECT_GT(built["summary"]["changed_bytes"], 0);

    const ToolRun extract = Run({"extract", "--format=json"});
    const auto extracted = nlohmann::json::parse(extract.out);
    EXPECT_EQ(extracted["blocks"][0]["state"], "kept");
    EXPECT_EQ(extracted["summary"]["kept"], 3);
}

} // namespace
} // namespace velmor::testing
