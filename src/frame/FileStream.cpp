#include "frame/FileStream.h"

#include <filesystem>
#include <system_error>

namespace velmor::frame {
namespace {

// File names travel through the program as UTF-8.
std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

} // namespace

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(PathFromUtf8(path), error);
}

std::string FullPath(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    const auto text = absolute.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

} // namespace velmor::frame
