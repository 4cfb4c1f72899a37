#include "cli/StdStreams.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/Options.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::cli {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void SetBinary([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

// Moves everything from from to to; throws when a read or a write fails.
void Transfer(std::FILE* from, std::FILE* to) {
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got > 0 && std::fwrite(chunk.data(), 1, got, to) != got)
            throw EWriteError(frame::kStreamWriteError);
        if (got < chunk.size()) {
            if (std::ferror(from)) throw EReadError(frame::kStreamReadError);
            break;
        }
    }
    if (std::fflush(to) != 0) throw EWriteError(frame::kStreamWriteError);
}

} // namespace

TempFolder::TempFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) throw EFCreateError("Cannot create a temporary folder. " + error.message());
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 35);
    const char* const alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "velmor-rle-";
        for (int i = 0; i < 10; ++i)
            name += alphabet[digit(random)];
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            if (error) {
                fs::remove(candidate, error);
                break;
            }
            path_ = candidate;
            return;
        }
        if (error) break;
    }
    throw EFCreateError("Cannot create a temporary folder in \"" + base.string() + "\". " +
                        (error ? error.message() : "Too many attempts"));
}

TempFolder::~TempFolder() {
    // A leftover temporary folder harms nothing; a failure to remove it is
    // not worth failing the command for, and a destructor cannot report it.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempFolder::FilePath(const std::string& name) const { return (path_ / name).string(); }

TempFolder& StdStreamFiles::Folder() {
    if (!folder_) folder_.emplace();
    return *folder_;
}

std::string StdStreamFiles::InputPath(const std::string& input) {
    if (input != kStdStreamName) return input;
    std::string path = Folder().FilePath("stdin");
    SpoolStandardInput(path);
    return path;
}

std::string StdStreamFiles::OutputPath(const std::string& output) {
    if (output != kStdStreamName) return output;
    stdoutFile_ = Folder().FilePath("stdout");
    return *stdoutFile_;
}

void StdStreamFiles::CopyOutToStandardOutput() const {
    if (stdoutFile_) CopyToStandardOutput(*stdoutFile_);
}

void SpoolStandardInput(const std::string& path) {
    SetBinary(stdin);
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw EFCreateError(frame::CreateFailedMessage(path, std::generic_category().message(errno)));
    }
    Transfer(stdin, file.get());
    if (std::fclose(file.release()) != 0) throw EWriteError(frame::kStreamWriteError);
}

void CopyToStandardOutput(const std::string& path) {
    if (!frame::FileExists(path)) return;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw EFOpenError(frame::OpenFailedMessage(path, std::generic_category().message(errno)));
    }
    SetBinary(stdout);
    Transfer(file.get(), stdout);
}

void WriteText(std::FILE* stream, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        throw EWriteError(frame::kStreamWriteError);
    }
}

ByteArray ReadWholeFile(const std::string& path) {
    frame::TFileStream stream(path, frame::FileMode::Input);
    ByteArray bytes(static_cast<std::size_t>(stream.Size()));
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

} // namespace velmor::cli
