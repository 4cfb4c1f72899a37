#include "cli/StdStreams.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "cli/Options.h"
#include "cli/StdStreamsPlatform.h"
#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"

namespace velmor::cli {

namespace fs = std::filesystem;

namespace detail {

void Transfer(std::FILE* from, std::FILE* to) {
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got > 0) WriteBytes(to, chunk.data(), got);
        if (got < chunk.size()) {
            if (std::ferror(from)) throw EReadError(frame::kStreamReadError);
            return;
        }
    }
}

void CopyFileTo(const std::string& path, std::FILE* stream) {
    if (!frame::FileExists(path)) return;
    FilePtr file(OpenFile(path, "rb"));
    if (!file) {
        throw EFOpenError(frame::OpenFailedMessage(path, std::generic_category().message(errno)));
    }
    Transfer(file.get(), stream);
}

} // namespace detail

EReaderGone::EReaderGone() : EWriteError(ErrorCode::ReaderGone, frame::kStreamWriteError) {}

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
    throw EFCreateError("Cannot create a temporary folder in \"" + frame::Utf8FromPath(base) + "\". " +
                        (error ? error.message() : "Too many attempts"));
}

TempFolder::~TempFolder() {
    // A leftover temporary folder harms nothing; a failure to remove it is
    // not worth failing the command for, and a destructor cannot report it.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempFolder::FilePath(const std::string& name) const {
    return frame::Utf8FromPath(path_ / frame::PathFromUtf8(name));
}

std::string StdStreamFiles::InputPath(const std::string& input) {
    if (input != kStdStreamName) return input;
    // Saved once, so that a command may read it more than once.
    stdinFile_.emplace();
    detail::SetBinary(stdin);
    stdinFile_->Fill(stdin);
    return stdinFile_->Path();
}

std::string StdStreamFiles::OutputPath(const std::string& output) {
    if (output != kStdStreamName) return output;
    stdoutFile_.emplace();
    return stdoutFile_->Path();
}

void StdStreamFiles::CopyOutToStandardOutput() const {
    if (!stdoutFile_) return;
    detail::SetBinary(stdout);
    stdoutFile_->CopyTo(stdout);
}

void SpoolStandardInput(const std::string& path) {
    detail::SetBinary(stdin);
    detail::FilePtr file(detail::OpenFile(path, "wb"));
    if (!file) {
        throw EFCreateError(frame::CreateFailedMessage(path, std::generic_category().message(errno)));
    }
    detail::Transfer(stdin, file.get());
    if (std::fclose(file.release()) != 0) throw EWriteError(frame::kStreamWriteError);
}

void CopyToStandardOutput(const std::string& path) {
    detail::SetBinary(stdout);
    detail::CopyFileTo(path, stdout);
}

void WriteText(std::FILE* stream, const std::string& text) {
    const std::string out = WithPlatformLineEnds(text);
    if (const std::optional<bool> written = detail::WriteToConsole(stream, out)) {
        if (!*written) throw EWriteError(frame::kStreamWriteError);
        return;
    }
    detail::WriteBytes(stream, out.data(), out.size());
}

bool PutText(std::FILE* stream, const std::string& text) {
    try {
        WriteText(stream, text);
        return true;
    } catch (const EWriteError&) {
        return false;
    }
}

void UseBinaryStandardStreams() {
    detail::SetBinary(stdin);
    detail::SetBinary(stdout);
    detail::SetBinary(stderr);
}

ByteArray ReadWholeFile(const std::string& path) {
    frame::TFileStream stream(path, frame::FileMode::Input);
    ByteArray bytes(static_cast<std::size_t>(stream.Size()));
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

} // namespace velmor::cli
