// build --output and build --in-place when things go wrong around them: a
// disk that fills, a process killed while it writes. The project's file and
// the output hold their old bytes or all of their new ones, and nothing of
// the tool's is left in the folder or in $TMPDIR.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProjectFixture.h"

extern char** environ;

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

// velmor-rle started with args, its $TMPDIR, standard error into a file and
// at most fileSizeLimit bytes in any file it writes.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::string& tmpdir, const std::string& errFile,
            rlim_t fileSizeLimit = RLIM_INFINITY) {
        std::vector<std::string> argText{VELMOR_RLE_PATH};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<std::string> envText{"TMPDIR=" + tmpdir};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) envText.emplace_back(*e);
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (auto& a : argText)
            argv.push_back(a.data());
        for (auto& e : envText)
            envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (fileSizeLimit != RLIM_INFINITY) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
            std::FILE* out = std::freopen("/dev/null", "w", stdout);
            if (err == nullptr || out == nullptr) ::_exit(126);
            ::execve(VELMOR_RLE_PATH, argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Started() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return pid_; }
    void Kill() { ::kill(pid_, SIGKILL); }
    // The exit status, or 128 + the signal that ended the tool.
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

// Waits until the tool holds open a new copy of a file in folder (an unnamed
// file shows in /proc as "<folder>/#<number> (deleted)"); false after 30 s.
bool WaitForCopyIn(pid_t pid, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (target.rfind((folder / "#").string(), 0) == 0 ||
                target.find(".velmor-") != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The project's file grown to 8 MB after its blocks, with edited block files.
class ProjectFaults : public ::testing::Test, public ProjectFixture {
protected:
    ProjectFaults() {
        original = Concat({original, RandomBytes(8'000'000, 1)});
        WriteFile(gameFile, original);
        EXPECT_EQ(RunTool({"extract", projectFile}).exitCode, 0);
        WriteFile(Block("runs"), Repeat('B', 129));
    }

    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename() != "stderr.txt") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Err() { return ReadText(dir.File("stderr.txt")); }

    TempDir tmp; // the tool's $TMPDIR, which must stay empty
    const std::string out = dir.File("NEW.DAT");
    const Bytes oldOut = RandomBytes(30'000, 2);
};

TEST_F(ProjectFaults, AFullDiskLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"--output", {"build", "--output", out, projectFile}},
        {"--in-place", {"build", "--in-place", projectFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, oldOut);
        const auto before = Files();
        Started tool(c.args, tmp.Name(), dir.File("stderr.txt"), 1'000'000);
        EXPECT_EQ(tool.Wait(), 1);
        EXPECT_EQ(Err(), "velmor-rle: Stream write error.\n");
        EXPECT_EQ(ReadFile(gameFile), original);
        EXPECT_EQ(ReadFile(out), oldOut);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

TEST_F(ProjectFaults, AToolKilledWhileWritingLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"--output", {"build", "--output", out, projectFile}},
        {"--in-place", {"build", "--in-place", projectFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, oldOut);
        const auto before = Files();
        Started tool(c.args, tmp.Name(), dir.File("stderr.txt"));
        ASSERT_TRUE(WaitForCopyIn(tool.Pid(), dir.Path()));
        tool.Kill();
        EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
        EXPECT_EQ(ReadFile(gameFile), original);
        EXPECT_EQ(ReadFile(out), oldOut);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(fs::is_empty(tmp.Path()));
    }
}

} // namespace
} // namespace velmor::testing
