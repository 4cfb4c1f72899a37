#include "FaultSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>

extern char** environ;

namespace velmor::testing {

namespace fs = std::filesystem;

void Feed(int fd, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

Running::Running(const Launch& launch) {
    std::vector<std::string> argText{VELMOR_RLE_PATH};
    argText.insert(argText.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envText{"TMPDIR=" + launch.tmpdir};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0 &&
            (launch.shim.empty() || std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0)) {
            envText.emplace_back(*e);
        }
    if (!launch.shim.empty()) {
        // The sanitizers' runtime does not come first once the shim is
        // preloaded; that is fine for these runs.
        envText.emplace_back("LD_PRELOAD=" VELMOR_FAULT_SHIM);
        const char* asan = std::getenv("ASAN_OPTIONS");
        envText.emplace_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                             ":verify_asan_link_order=0");
        envText.insert(envText.end(), launch.shim.begin(), launch.shim.end());
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (auto& a : argText)
        argv.push_back(a.data());
    for (auto& e : envText)
        envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (launch.stdinBytes && ::pipe(in) != 0) throw std::runtime_error("pipe failed");
    if (launch.stdoutPipe && ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        // The limit comes with the signal's default action, which ends the
        // process: the tool must keep it from cutting a write short.
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
        if (launch.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        const rlimit files{launch.openFileLimit, launch.openFileLimit};
        if (launch.openFileLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
        const int stdinFd =
            launch.stdinBytes ? in[0] : ::open(launch.stdinFile.value_or("/dev/null").c_str(), O_RDONLY);
        const int stdoutFd = launch.stdoutPipe
                                 ? out[1]
                                 : ::open(launch.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int stderrFd = ::open(launch.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(stdinFd, 0);
        ::dup2(stdoutFd, 1);
        ::dup2(stderrFd, 2);
        for (const int fd : {in[0], in[1], out[0], out[1]})
            if (fd > 2) ::close(fd);
        if (launch.asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(126);
        }
        ::execve(VELMOR_RLE_PATH, argv.data(), envp.data());
        ::_exit(127);
    }
    if (launch.stdinBytes) {
        ::close(in[0]);
        feeder_ = std::thread([fd = in[1], bytes = *launch.stdinBytes] { Feed(fd, bytes); });
    }
    if (launch.stdoutPipe) {
        ::close(out[1]);
        stdoutRead_ = out[0];
    }
}

Running::~Running() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

void Running::CloseStdoutPipe() {
    ::close(stdoutRead_);
    stdoutRead_ = -1;
}

void Running::Kill() { ::kill(pid_, SIGKILL); }

int Running::Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (feeder_.joinable()) feeder_.join();
    if (stdoutRead_ >= 0) CloseStdoutPipe();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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

std::vector<std::string> Names(const fs::path& folder, const std::string& leaveOut) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (leaveOut.empty() || entry.path().filename() != leaveOut)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 97 < 10 ? 0x20 : random());
    return bytes;
}

} // namespace velmor::testing
