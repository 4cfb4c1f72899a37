// The standard streams on POSIX systems: they carry bytes as they are, text
// goes out as UTF-8 with LF line ends, and a reader that stops early ends the
// tool through SIGPIPE (see main.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "cli/StdStreams.h"
#include "cli/StdStreamsPlatform.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"

namespace velmor::cli {

namespace detail {

void SetBinary(std::FILE*) {}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::optional<bool> WriteToConsole(std::FILE*, const std::string&) { return std::nullopt; }

void WriteBytes(std::FILE* stream, const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, stream) != size || std::fflush(stream) != 0) {
        // Only where SIGPIPE is ignored; otherwise the signal came first.
        if (errno == EPIPE) throw EReaderGone();
        throw EWriteError(frame::kStreamWriteError);
    }
}

} // namespace detail

std::string WithPlatformLineEnds(const std::string& text) { return text; }

#ifdef __linux__

// An unnamed file in the temporary folder, which the frame and this object
// open again through /proc/self/fd; it goes when its descriptor closes, so
// that even a killed process leaves nothing.
ScratchFile::ScratchFile() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) throw EFCreateError("Cannot create a temporary file. " + error.message());
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = (base / "velmor-rle-XXXXXX").string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) {
        throw EFCreateError(
            frame::CreateFailedMessage(base.string(), std::generic_category().message(errno)));
    }
    handle_ = fd;
    path_ = "/proc/self/fd/" + std::to_string(fd);
    frame::AddScratchFile(path_);
}

#else

// A file in a folder of the tool's own, removed with the folder.
ScratchFile::ScratchFile() : folder_(std::in_place) { path_ = folder_->FilePath("scratch"); }

#endif

ScratchFile::~ScratchFile() {
    if (handle_ < 0) return;
    frame::RemoveScratchFile(path_);
    ::close(static_cast<int>(handle_));
}

ByteArray ScratchFile::ReadAll() const {
    // Until the frame has written it, the file of a folder does not exist.
    if (!frame::FileExists(path_)) return {};
    return ReadWholeFile(path_);
}

void ScratchFile::Fill(std::FILE* stream) {
    detail::FilePtr file(std::fopen(path_.c_str(), "wb"));
    if (!file) throw EWriteError(frame::kStreamWriteError);
    detail::Transfer(stream, file.get());
}

void ScratchFile::CopyTo(std::FILE* stream) const { detail::CopyFileTo(path_, stream); }

} // namespace velmor::cli
