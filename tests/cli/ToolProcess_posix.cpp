// velmor-rle run through posix_spawn, its output streams into files.
#include "ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TempDir.h"

extern char** environ;

namespace velmor::testing {

namespace {

// The tool's argument vector: the program, then args.
struct ArgumentVector {
    explicit ArgumentVector(const std::vector<std::string>& args) : text{VELMOR_RLE_PATH} {
        text.insert(text.end(), args.begin(), args.end());
        for (std::string& arg : text)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> text;
    std::vector<char*> pointers;
};

// The exit status of the process pid once it has ended, or 128 + the signal
// that ended it.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdinFile,
                const Environment& environment) {
    TempDir dir;
    const std::string outFile = dir.File("stdout");
    const std::string errFile = dir.File("stderr");

    ArgumentVector argv(args);

    // The test's environment without the variables that environment sets,
    // then those.
    std::vector<std::string> envText;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || std::strncmp(*variable, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced) envText.emplace_back(*variable);
    }
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : envText)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, VELMOR_RLE_PATH, &actions, nullptr, argv.pointers.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + std::string(VELMOR_RLE_PATH));

    ToolRun run;
    run.exitCode = WaitFor(pid);
    run.out = ReadText(outFile);
    run.err = ReadText(errFile);
    return run;
}

ToolRun RunToolIntoClosedPipe(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string errFile = dir.File("stderr");
    ArgumentVector argv(args);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VELMOR_RLE_PATH, &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + std::string(VELMOR_RLE_PATH));
    }

    ToolRun run;
    char first = 0;
    ssize_t got = 0;
    do {
        got = ::read(pipeEnds[0], &first, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) run.out.assign(1, first);
    ::close(pipeEnds[0]);
    run.exitCode = WaitFor(pid);
    run.err = ReadText(errFile);
    return run;
}

} // namespace velmor::testing
