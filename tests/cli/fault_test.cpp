// velmor-rle when things go wrong around it: a disk that fills, a process
// killed while it writes, inputs that are pipes or FIFOs, a reader that stops
// early, a second user, two runs on one file, a file system without unnamed
// files. Whatever happens, a file holds its old bytes or all of its new ones,
// and nothing of the tool's is left in the folder or in $TMPDIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandCases.h"
#include "FaultSupport.h"
#include "TempDir.h"

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

class Faults : public ::testing::Test {
protected:
    // A reader that stops early must not end the test with SIGPIPE.
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

    TempDir dir;
    TempDir tmp; // the tool's $TMPDIR, which must stay empty

    Launch Tool(std::vector<std::string> args) {
        Launch launch;
        launch.args = std::move(args);
        launch.tmpdir = tmp.Path().string();
        launch.stderrFile = dir.File("stderr.txt");
        return launch;
    }
    // Runs the tool to its end and returns its exit status.
    int Run(const Launch& launch) { return Running(launch).Wait(); }
    std::string Err() { return ReadText(dir.File("stderr.txt")); }
    // The folder's files, without the tool's standard error.
    std::vector<std::string> Files() { return Names(dir.Path(), "stderr.txt"); }
    Bytes Packed(const std::string& input) {
        const std::string packed = dir.File("reference.pak");
        EXPECT_EQ(Run(Tool({"compress", input, packed})), 0) << Err();
        Bytes bytes = ReadFile(packed);
        fs::remove(packed);
        return bytes;
    }
};

TEST_F(Faults, AFullDiskLeavesTheOldFileAndNothingElse) {
    const Bytes input = RandomBytes(200'000, 1);
    WriteFile(dir.File("in.bin"), input);
    const Bytes packed = Packed(dir.File("in.bin"));
    WriteFile(dir.File("block.pak"), packed);
    WriteFile(dir.File("small.bin"), Repeat('s', 100));

    struct Case {
        const char* name;
        std::vector<std::string> args;
        rlim_t limit;
    };
    const std::string out = dir.File("out.bin");
    const std::vector<Case> cases = {
        {"compress", {"compress", dir.File("in.bin"), out}, 65'536},
        {"decompress", {"decompress", "--size", "16000", dir.File("block.pak"), out}, 8'192},
        {"decompress --append",
         {"decompress", "--append", "--size", "16000", dir.File("block.pak"), out},
         40'000},
        {"compress --into",
         {"compress", dir.File("small.bin"), "--into", out, "--offset", "0", "--size", "100", "--force"},
         20'000},
    };
    const Bytes old = RandomBytes(30'000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, old);
        const auto before = Files();
        Launch launch = Tool(c.args);
        launch.fileSizeLimit = c.limit;
        EXPECT_EQ(Run(launch), 1);
        EXPECT_EQ(Err(), "velmor-rle: Stream write error in file \"" + out + "\". File too large.\n");
        EXPECT_EQ(ReadFile(out), old);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

TEST_F(Faults, AToolKilledWhileWritingLeavesTheOldFile) {
    TempDir held;
    const Bytes input = RandomBytes(8'000'000, 3);
    WriteFile(dir.File("in.bin"), input);
    WriteFile(dir.File("one.bin"), {'N'});
    const Bytes old = RandomBytes(30'000, 4);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file;
        Bytes oldBytes;
    };
    const std::vector<Case> cases = {
        {"compress", {"compress", dir.File("in.bin"), dir.File("out.bin")}, dir.File("out.bin"), old},
        {"compress --into",
         {"compress", dir.File("one.bin"), "--into", dir.File("level.bin"), "--offset", "5", "--size", "1",
          "--force"},
         dir.File("level.bin"),
         input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file, c.oldBytes);
        const auto before = Files();
        // Held before it names its copy: the kill comes while it writes.
        Launch launch = Tool(c.args);
        launch.shim = {"VELMOR_SHIM_PAUSE_LINK=" + held.File("naming")};
        Running tool(launch);
        ASSERT_TRUE(WaitForCopyIn(tool.Pid(), dir.Path()));
        tool.Kill();
        EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
        EXPECT_EQ(ReadFile(c.file), c.oldBytes);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

TEST_F(Faults, PipesAndFifosAreReadToTheirEnd) {
    // More than a pipe holds at once, with the block at an offset inside it.
    const Bytes data = RandomBytes(150'000, 5);
    WriteFile(dir.File("data.bin"), data);
    const Bytes packed = Packed(dir.File("data.bin"));
    const Bytes level = Concat({RandomBytes(100'000, 6), packed});
    const std::string pastTheEnd = std::to_string(level.size() + 1);
    ASSERT_GT(packed.size(), 16'383U); // the window ends inside the block

    const std::string out = dir.File("out.bin");
    const std::string fifo = dir.File("fifo");
    struct Case {
        const char* name;
        std::string input; // the name given to the tool
        bool fifo;         // fed through a FIFO by that name, else through standard input
    };
    const std::vector<Case> cases = {
        {"FIFO", fifo, true}, {"/dev/stdin", "/dev/stdin", false}, {"-", "-", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](const std::vector<std::string>& args, const Bytes& fed) {
            Launch launch = Tool(args);
            std::thread feeder;
            if (c.fifo) {
                EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                feeder = std::thread([&] { Feed(::open(fifo.c_str(), O_WRONLY), fed); });
            } else {
                launch.stdinBytes = fed;
            }
            const int status = Run(launch);
            if (feeder.joinable()) feeder.join();
            fs::remove(fifo);
            return status;
        };
        EXPECT_EQ(run({"compress", c.input, out}, data), 0) << Err();
        EXPECT_EQ(ReadFile(out), packed);
        // The window at the offset is a 16,383-byte cut of the block: too
        // short for its 150,000 bytes, but a size that it holds unpacks.
        EXPECT_EQ(
            run({"decompress", "--quiet", "--offset", "100000", "--size", "16000", c.input, out}, level), 0)
            << Err();
        EXPECT_EQ(ReadFile(out), Bytes(data.begin(), data.begin() + 16'000));
        EXPECT_EQ(run({"decompress", "--offset", pastTheEnd, "--size", "1", c.input, out}, level), 1);
        EXPECT_EQ(Err(), "velmor-rle: --offset " + pastTheEnd + ": Range check error. Allowed range: 0 to " +
                             std::to_string(level.size()) + ", the size of the file.\n");
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

TEST_F(Faults, AReaderThatStopsEarlyEndsTheToolQuietly) {
    WriteFile(dir.File("in.bin"), RandomBytes(8'000'000, 7));
    Launch launch = Tool({"compress", dir.File("in.bin"), "-"});
    launch.stdoutPipe = true;
    Running tool(launch);
    char first = 0;
    ASSERT_EQ(::read(tool.StdoutPipe(), &first, 1), 1);
    tool.CloseStdoutPipe();
    EXPECT_EQ(tool.Wait(), 128 + SIGPIPE);
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    EXPECT_EQ(Files(), std::vector<std::string>{"in.bin"});
}

// A folder of its own for a case, made by the test (root) and handed to a
// user and mode.
fs::path Folder(const fs::path& parent, const std::string& name, uid_t owner, mode_t mode) {
    const fs::path folder = parent / name;
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
}

// The cases of a second user are played by root, which hands files to other
// users and runs the tool as "nobody".
#define REQUIRE_ROOT()                                                                                       \
    if (::geteuid() != 0) GTEST_SKIP() << "plays a second user: run the tests as root (as CI does)"

void Own(const fs::path& file, uid_t user, gid_t group, mode_t mode) {
    EXPECT_EQ(::chown(file.c_str(), user, group), 0);
    EXPECT_EQ(::chmod(file.c_str(), mode), 0);
}

TEST_F(Faults, AFileThatCannotBeReplacedByAWholeCopyIsRefusedAndKeepsItsBytes) {
    REQUIRE_ROOT();
    // Readable by everyone; packs to more than the limit below.
    WriteFile(dir.File("in.bin"), RandomBytes(200'000, 8));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    WriteFile(dir.File("one.bin"), {'N'});
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0); // for --into's scratch file
    const Bytes old = RandomBytes(10'000, 9);
    constexpr uid_t kColleague = 4242;
    const std::string onlyWhole = ", and the file is only ever replaced by a whole new copy; ";

    struct Case {
        const char* name;
        mode_t folderMode; // of a folder that root owns
        uid_t user;        // the file's owner and group
        gid_t group;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"one's own file in a folder one cannot write", 0755, kNobody, kNobody,
         "Its folder takes no new file (Permission denied)" + onlyWhole +
             "make the folder writable, or write to a file in another folder"},
        {"a colleague's file", 0777, kColleague, kColleague,
         "A new copy cannot be given the file's owner 4242 and group 4242 (Operation not permitted)" +
             onlyWhole + "ask its owner to write it, or write to a file of your own"},
        {"a group one is not in", 0777, kNobody, kColleague,
         "A new copy cannot be given the file's owner \"nobody\" and group 4242 (Operation not permitted)" +
             onlyWhole + "ask its owner to write it, or write to a file of your own"},
        {"an attribute that only root may set", 0777, kNobody, kNobody,
         "A new copy cannot be given the file's extended attribute \"security.capability\" (Operation not "
         "permitted)" +
             onlyWhole + "write to a file of your own"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Folder(dir.Path(), "case" + std::to_string(n++), 0, c.folderMode);
        const std::string out = (folder / "out.bin").string();
        WriteFile(out, old);
        Own(out, c.user, c.group, 0666);
        if (c.reason.find("security.capability") != std::string::npos) {
            // A file capability (CAP_NET_RAW permitted), as setcap(8) sets it.
            const std::uint8_t capability[20] = {0, 0, 0, 2, 0, 0x20};
            ASSERT_EQ(::setxattr(out.c_str(), "security.capability", capability, sizeof capability, 0), 0);
        }
        for (const auto& args : {std::vector<std::string>{"compress", dir.File("in.bin"), out},
                                 std::vector<std::string>{"compress", dir.File("one.bin"), "--into", out,
                                                          "--offset", "0", "--size", "1", "--force"}}) {
            Launch launch = Tool(args);
            launch.asNobody = true;
            launch.fileSizeLimit = 51'200;
            EXPECT_EQ(Run(launch), 1);
            EXPECT_EQ(Err(), "velmor-rle: Cannot " + std::string(args.size() == 3 ? "create" : "open") +
                                 " file \"" + out + "\". " + c.reason + ".\n");
            EXPECT_EQ(ReadFile(out), old);
            EXPECT_EQ(Names(folder), std::vector<std::string>{"out.bin"});
        }
    }
}

TEST_F(Faults, AReplacedFileKeepsItsSetuidAndSetgidBitsAndItsCapabilities) {
    REQUIRE_ROOT();
    WriteFile(dir.File("in.bin"), RandomBytes(5'000, 10));
    WriteFile(dir.File("one.bin"), {'N'});
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0); // for --into's scratch file
    // A file capability (CAP_NET_RAW permitted), as setcap(8) sets it; only
    // root may set one, and every write takes it away.
    const std::string capability{0, 0, 0, 2, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        mode_t mode;
        bool asNobody;   // the owner's own file, written by its owner
        bool capability; // root's file with a capability
    };
    const std::vector<Case> cases = {
        {"setuid", 04755, true, false},
        {"setgid", 02775, true, false},
        {"a capability", 0755, false, true},
    };
    const fs::path folder = Folder(dir.Path(), "tools", kNobody, 0755);
    const std::string out = (folder / "tool.bin").string();
    for (const Case& c : cases) {
        for (const auto& args : {std::vector<std::string>{"compress", dir.File("in.bin"), out},
                                 std::vector<std::string>{"compress", dir.File("one.bin"), "--into", out,
                                                          "--offset", "0", "--size", "1", "--force"}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + args[2]);
            WriteFile(out, RandomBytes(3'000, 11));
            Own(out, c.asNobody ? kNobody : 0, c.asNobody ? kNobody : 0, c.mode);
            if (c.capability) {
                ASSERT_EQ(
                    ::setxattr(out.c_str(), "security.capability", capability.data(), capability.size(), 0),
                    0);
            }
            Launch launch = Tool(args);
            launch.asNobody = c.asNobody;
            EXPECT_EQ(Run(launch), 0) << Err();
            struct stat info {};
            ASSERT_EQ(::stat(out.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
            if (c.capability) {
                std::string value(64, '\0');
                const ssize_t got =
                    ::getxattr(out.c_str(), "security.capability", value.data(), value.size());
                EXPECT_EQ(value.substr(0, got < 0 ? 0 : static_cast<std::size_t>(got)), capability);
            }
        }
    }
}

TEST_F(Faults, AnIntoOfAFileWithOtherNamesSaysThatTheyKeepTheOldBytes) {
    WriteFile(dir.File("one.bin"), {'N'});
    const Bytes old = RandomBytes(100, 12);
    const std::string file = dir.File("level.bin");
    WriteFile(file, old);
    fs::create_hard_link(file, dir.File("backup.bin"));
    Launch launch =
        Tool({"compress", dir.File("one.bin"), "--into", file, "--offset", "0", "--size", "1", "--force"});
    launch.stdoutFile = dir.File("stdout.txt");
    EXPECT_EQ(Run(launch), 0) << Err();
    const std::string printed = ReadText(dir.File("stdout.txt"));
    const std::string warning =
        "Warning: \"" + file + "\" has 1 other name (hard links), which keep the old bytes\n";
    ASSERT_GE(printed.size(), warning.size());
    EXPECT_EQ(printed.substr(printed.size() - warning.size()), warning);
    EXPECT_EQ(ReadFile(dir.File("backup.bin")), old);
}

// A run of the tool held between opening a file and locking it, as a slow
// or busy machine may hold it.
class HeldRun {
public:
    HeldRun(Launch launch, const std::string& marker) : marker_(marker) {
        launch.shim = {"VELMOR_SHIM_PAUSE_LOCK=" + marker};
        tool_.emplace(launch);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(fs::exists(marker)) << "the run never reached its lock";
    }
    // Lets the run take its lock and go on to its end; its exit status.
    int Release() {
        fs::remove(marker_);
        return tool_->Wait();
    }

private:
    std::string marker_;
    std::optional<Running> tool_;
};

TEST_F(Faults, TwoRunsOnOneFileLoseNoUpdate) {
    WriteFile(dir.File("a.bin"), {'A'});
    WriteFile(dir.File("b.bin"), {'B'});
    const std::string level = dir.File("level.bin");
    const std::string marker = tmp.File("held");
    auto into = [&](const std::string& input, const std::string& offset) {
        return Tool({"compress", input, "--into", level, "--offset", offset, "--size", "1", "--force"});
    };

    // Two --into runs at different offsets: the one held at its lock finds
    // the other's new file in place of the one it opened, and writes into
    // that.
    WriteFile(level, Repeat('.', 200));
    {
        HeldRun held(into(dir.File("a.bin"), "5"), marker);
        EXPECT_EQ(Run(into(dir.File("b.bin"), "100")), 0) << Err();
        EXPECT_EQ(held.Release(), 0);
    }
    Bytes expected = Repeat('.', 200);
    expected[5] = 0;
    expected[6] = 'A';
    expected[100] = 0;
    expected[101] = 'B';
    EXPECT_EQ(ReadFile(level), expected);

    // An append held at its lock while a compress replaces the file: the
    // bytes go after the new content.
    const std::string out = dir.File("out.bin");
    WriteFile(out, Repeat('o', 50));
    WriteFile(dir.File("block.pak"), {0x01, 'z', 'z'});
    {
        HeldRun held(Tool({"decompress", "--append", "--quiet", "--size", "2", dir.File("block.pak"), out}),
                     marker);
        EXPECT_EQ(Run(Tool({"compress", dir.File("b.bin"), out})), 0) << Err();
        EXPECT_EQ(held.Release(), 0);
    }
    EXPECT_EQ(ReadFile(out), (Bytes{0, 'B', 'z', 'z'}));
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

std::vector<std::string> CopiesIn(const fs::path& folder) {
    std::vector<std::string> copies;
    for (const std::string& name : Names(folder))
        if (name.find(".velmor-") != std::string::npos) copies.push_back(name);
    return copies;
}

TEST_F(Faults, ANewOutputHasNoNameUntilItIsWhole) {
    WriteFile(dir.File("in.bin"), RandomBytes(8'000'000, 10));
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed copies" : "named copies");
        const auto before = Files();
        Launch launch = Tool({"compress", dir.File("in.bin"), dir.File("new.bin")});
        if (!unnamedFiles) launch.shim = {"VELMOR_SHIM_NO_TMPFILE=1"};
        Running tool(launch);
        ASSERT_TRUE(WaitForCopyIn(tool.Pid(), dir.Path()));
        tool.Kill();
        EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
        EXPECT_FALSE(fs::exists(dir.File("new.bin")));
        auto after = Files();
        if (!unnamedFiles) {
            // The copy of a killed run, which the next run removes (below).
            ASSERT_EQ(CopiesIn(dir.Path()).size(), 1U);
            after.erase(std::find(after.begin(), after.end(), CopiesIn(dir.Path()).front()));
        }
        EXPECT_EQ(after, before);
    }
}

TEST_F(Faults, WithoutUnnamedFilesTheNextRunRemovesTheCopiesOfKilledRuns) {
    REQUIRE_ROOT();
    WriteFile(dir.File("in.bin"), RandomBytes(8'000'000, 11));
    WriteFile(dir.File("small.bin"), Repeat('s', 300));
    const std::string out = dir.File("out.bin");
    WriteFile(out, Repeat('o', 1000));
    Launch launch = Tool({"compress", dir.File("in.bin"), out});
    launch.shim = {"VELMOR_SHIM_NO_TMPFILE=1"};
    pid_t killed = 0;
    {
        Running tool(launch);
        killed = tool.Pid();
        ASSERT_TRUE(WaitForCopyIn(tool.Pid(), dir.Path()));
        tool.Kill();
        tool.Wait();
    }
    ASSERT_EQ(CopiesIn(dir.Path()).size(), 1U);
    const std::string left = CopiesIn(dir.Path()).front();
    EXPECT_EQ(left.rfind(".out.bin.velmor-" + std::to_string(killed) + "-", 0), 0U) << left;
    EXPECT_EQ(ReadFile(out), Repeat('o', 1000));

    // Not the tool's to remove: a copy of a process that still runs (this
    // test), one of another user, and one of another file.
    const std::string running = ".out.bin.velmor-" + std::to_string(::getpid()) + "-1";
    const std::string foreign = ".out.bin.velmor-" + std::to_string(killed) + "-999";
    const std::string other = ".other.bin.velmor-" + std::to_string(killed) + "-1";
    for (const std::string& name : {running, foreign, other})
        WriteFile(dir.File(name), {1});
    Own(dir.File(foreign), 4242, 4242, 0644);

    launch.args = {"compress", dir.File("small.bin"), out};
    EXPECT_EQ(Run(launch), 0) << Err();
    EXPECT_EQ(ReadFile(out), Packed(dir.File("small.bin")));
    auto copies = CopiesIn(dir.Path());
    std::vector<std::string> kept{foreign, other, running};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(copies, kept);
}

TEST_F(Faults, AFolderThatCannotBeReadStillTakesTheNewFile) {
    REQUIRE_ROOT();
    WriteFile(dir.File("in.bin"), Repeat('x', 5000));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const Bytes packed = Packed(dir.File("in.bin"));
    const Bytes old = Repeat('o', 100);

    // A folder that its user may write and enter, but not list.
    const fs::path dropBox = Folder(dir.Path(), "drop", kNobody, 0300);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replaced" : "new");
        const std::string out = (dropBox / "out.bin").string();
        if (existing) {
            WriteFile(out, old);
            Own(out, kNobody, kNobody, 0644);
        }
        Launch launch = Tool({"compress", dir.File("in.bin"), out});
        launch.asNobody = true;
        EXPECT_EQ(Run(launch), 0);
        EXPECT_EQ(Err(), "");
        EXPECT_EQ(ReadFile(out), packed);
    }
}

TEST_F(Faults, AFolderThatIsNotSyncedIsHarmlessAndAFailedSyncIsToldRight) {
    WriteFile(dir.File("in.bin"), Repeat('x', 5000));
    const Bytes packed = Packed(dir.File("in.bin"));
    const Bytes old = Repeat('o', 100);
    const std::string out = dir.File("out.bin");
    struct Case {
        const char* name;
        std::string shim;
        int status;
        std::string message;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"folders are not synced", "VELMOR_SHIM_FOLDER_FSYNC=" + std::to_string(EINVAL), 0, "", true},
        {"the file's sync fails", "VELMOR_SHIM_FILE_FSYNC=" + std::to_string(EIO), 1,
         "velmor-rle: Stream write error in file \"" + out + "\". Input/output error.\n", false},
        {"the folder's sync fails", "VELMOR_SHIM_FOLDER_FSYNC=" + std::to_string(EIO), 1,
         "velmor-rle: The file \"" + out +
             "\" holds its new content, but its folder could not be written to the disk. Input/output "
             "error.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, old);
        Launch launch = Tool({"compress", dir.File("in.bin"), out});
        launch.shim = {c.shim};
        EXPECT_EQ(Run(launch), c.status);
        EXPECT_EQ(Err(), c.message);
        EXPECT_EQ(ReadFile(out), c.changed ? packed : old);
        EXPECT_TRUE(CopiesIn(dir.Path()).empty());
    }
}

TEST_F(Faults, NamesAtTheLengthLimitAreWritten) {
    WriteFile(dir.File("in.bin"), Repeat('x', 3000));
    const Bytes packed = Packed(dir.File("in.bin"));
    std::string cyrillic;
    for (int i = 0; i < 127; ++i)
        cyrillic += "Ж"; // 254 bytes
    for (const std::string& name : {std::string(255, 'n'), cyrillic}) {
        for (const bool unnamedFiles : {true, false}) {
            SCOPED_TRACE(std::to_string(name.size()) + (unnamedFiles ? " bytes, unnamed" : " bytes, named"));
            const std::string out = dir.File(name);
            Launch launch = Tool({"compress", dir.File("in.bin"), out});
            if (!unnamedFiles) launch.shim = {"VELMOR_SHIM_NO_TMPFILE=1"};
            for (int run = 0; run < 2; ++run) { // made, then replaced
                EXPECT_EQ(Run(launch), 0) << Err();
                EXPECT_EQ(ReadFile(out), packed);
            }
            launch.args = {"compress", dir.File("in.bin"), "--into", out,      "--offset",
                           "1",        "--size",           "1",      "--force"};
            EXPECT_EQ(Run(launch), 0) << Err();
            EXPECT_TRUE(CopiesIn(dir.Path()).empty());
            fs::remove(out);
        }
    }
}

// With unnamed copies too, a replaced file's copy has a name between its
// link and its rename: a run killed there leaves it, and the next run that
// replaces the file removes it. A new file is linked under its own name
// straight away and leaves nothing to look for.
TEST_F(Faults, WithUnnamedFilesTheNextReplaceRemovesACopyLeftBeforeItsRename) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    WriteFile(dir.File("small.bin"), Repeat('s', 300));
    const std::string out = dir.File("out.bin");
    WriteFile(out, Repeat('o', 1000));
    const std::string left = ".out.bin.velmor-" + std::to_string(ended) + "-0";
    const std::string running = ".out.bin.velmor-" + std::to_string(::getpid()) + "-0";
    for (const std::string& name : {left, running})
        WriteFile(dir.File(name), Repeat('o', 1000));
    EXPECT_EQ(Run(Tool({"compress", dir.File("small.bin"), out})), 0) << Err();
    EXPECT_EQ(ReadFile(out), Packed(dir.File("small.bin")));
    EXPECT_EQ(CopiesIn(dir.Path()), std::vector<std::string>{running});
}

TEST_F(Faults, TheInputMayBeTheOutput) {
    const Bytes data = RandomBytes(3000, 12);
    const std::string file = dir.File("f.bin");
    WriteFile(dir.File("data.bin"), data);
    const Bytes packed = Packed(dir.File("data.bin"));

    WriteFile(file, data);
    EXPECT_EQ(Run(Tool({"compress", file, file})), 0) << Err();
    EXPECT_EQ(ReadFile(file), packed);
    EXPECT_EQ(Run(Tool({"decompress", "--quiet", "--size", "3000", file, file})), 0) << Err();
    EXPECT_EQ(ReadFile(file), data);

    // Through a second name, appending.
    fs::create_symlink(file, dir.File("link.bin"));
    WriteFile(file, packed);
    EXPECT_EQ(Run(Tool({"decompress", "--quiet", "--append", "--size", "3000", file, dir.File("link.bin")})),
              0)
        << Err();
    EXPECT_EQ(ReadFile(file), Concat({packed, data}));
}

} // namespace
} // namespace velmor::testing
