// A library that the fault tests preload into velmor-rle (LD_PRELOAD) to make
// the system behave as some machines and moments do. Built for the tests
// only; the program itself has no such switches. Each behaviour is asked for
// by an environment variable of the tool's run:
//   VELMOR_SHIM_PAUSE_LOCK=PATH   the first exclusive flock() of a named file
//                                 creates PATH and waits until the test
//                                 removes it: a run that is slow between
//                                 opening a file and locking it
//   VELMOR_SHIM_PAUSE_OPEN=PATH   with VELMOR_SHIM_PAUSE_OPEN_NAME=NAME: the
//                                 first open() or openat() of a name whose
//                                 last component is NAME creates PATH and
//                                 waits until the test removes it: another
//                                 program changes the name in between
//   VELMOR_SHIM_PAUSE_LINK=PATH   the first linkat() or rename() (a new copy
//                                 about to take its name) creates PATH and
//                                 waits until the test removes it: a run
//                                 that a kill can only reach while its copy
//                                 has no name yet
//   VELMOR_SHIM_NO_TMPFILE=1      open(O_TMPFILE) fails with EOPNOTSUPP, as on
//                                 file systems without unnamed files
//   VELMOR_SHIM_FOLDER_FSYNC=N    fsync() of a folder fails with errno N
//   VELMOR_SHIM_FILE_FSYNC=N      fsync() of a regular file fails with errno N
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : 0;
}

bool RefusesUnnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE && std::getenv("VELMOR_SHIM_NO_TMPFILE") != nullptr;
}

using OpenAt = int (*)(int, const char*, int, ...);

// Creates the file marker and waits until it is gone.
void PauseAt(const char* marker) {
    const int made = Next<OpenAt>("openat")(AT_FDCWD, marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    struct stat info {};
    const timespec pause{0, 5'000'000};
    while (::stat(marker, &info) == 0)
        ::nanosleep(&pause, nullptr);
}

void PauseBeforeOpen(const char* path) {
    static bool paused = false;
    const char* marker = std::getenv("VELMOR_SHIM_PAUSE_OPEN");
    const char* name = std::getenv("VELMOR_SHIM_PAUSE_OPEN_NAME");
    if (paused || marker == nullptr || name == nullptr || path == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, name) != 0) return;
    paused = true;
    PauseAt(marker);
}

void PauseBeforeNaming() {
    static bool paused = false;
    const char* marker = std::getenv("VELMOR_SHIM_PAUSE_LINK");
    if (paused || marker == nullptr) return;
    paused = true;
    PauseAt(marker);
}

int OpenThrough(const char* name, int dir, const char* path, int flags, mode_t mode) {
    PauseBeforeOpen(path);
    if (RefusesUnnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Next<OpenAt>(name)(dir, path, flags, mode);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int))
                                                                      : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("openat64", dir, path, flags, mode);
}

int flock(int fd, int operation) {
    static bool paused = false;
    const char* marker = std::getenv("VELMOR_SHIM_PAUSE_LOCK");
    struct stat file {};
    if (marker != nullptr && !paused && (operation & LOCK_EX) != 0 && ::fstat(fd, &file) == 0 &&
        file.st_nlink > 0) {
        paused = true;
        PauseAt(marker);
    }
    return Next<int (*)(int, int)>("flock")(fd, operation);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    PauseBeforeNaming();
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
    PauseBeforeNaming();
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    PauseBeforeNaming();
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    PauseBeforeNaming();
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to,
                                                                                    flags);
}

int fsync(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        const int error =
            EnvNumber(S_ISDIR(info.st_mode) ? "VELMOR_SHIM_FOLDER_FSYNC" : "VELMOR_SHIM_FILE_FSYNC");
        if (error != 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
            errno = error;
            return -1;
        }
    }
    return Next<int (*)(int)>("fsync")(fd);
}

} // extern "C"
