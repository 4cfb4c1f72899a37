// What the fault cases of velmor-rle share (POSIX only): the tool started as
// a process of its own, with its $TMPDIR, standard streams, a file size limit,
// the fault shim or another user; a wait for the new copy it writes; and the
// names and bytes the cases look at.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace velmor::testing {

// Writes bytes into fd until the reader stops taking them, and closes it.
void Feed(int fd, const Bytes& bytes);

// How one run of the tool is started.
struct Launch {
    std::vector<std::string> args;
    std::string tmpdir;                   // $TMPDIR of the tool
    std::optional<std::string> stdinFile; // standard input from this file...
    std::optional<Bytes> stdinBytes;      // ...or from a pipe fed with these bytes
    bool stdoutPipe = false;              // standard output into a pipe (see Running)
    std::string stdoutFile = "/dev/null"; // otherwise into this file
    std::string stderrFile = "/dev/null"; // standard error
    rlim_t fileSizeLimit = RLIM_INFINITY; // a disk that takes no more than this per file
    rlim_t openFileLimit = RLIM_INFINITY; // at most this many descriptors (ulimit -n)
    std::vector<std::string> shim;        // the fault shim's variables, NAME=VALUE; none: no shim
    bool asNobody = false;                // run as the user "nobody" (the tests run as root)
};

inline constexpr uid_t kNobody = 65534;

// velmor-rle started as launch says; killed when it goes before it ended.
class Running {
public:
    explicit Running(const Launch& launch);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // The read end of the standard output pipe.
    int StdoutPipe() const { return stdoutRead_; }
    void CloseStdoutPipe();
    pid_t Pid() const { return pid_; }
    void Kill();
    // The exit status, or 128 + the signal that ended the tool.
    int Wait();

private:
    pid_t pid_ = -1;
    int stdoutRead_ = -1;
    std::thread feeder_;
};

// Waits until the tool holds open a new copy of a file in folder (an unnamed
// file shows in /proc as "<folder>/#<number> (deleted)"); false after 30 s.
bool WaitForCopyIn(pid_t pid, const std::filesystem::path& folder);

// The names of the files in folder, sorted, without leaveOut.
std::vector<std::string> Names(const std::filesystem::path& folder, const std::string& leaveOut = "");

// count bytes of a seed: random, with a run of ten spaces every 97 bytes.
Bytes RandomBytes(std::size_t count, unsigned seed);

} // namespace velmor::testing
