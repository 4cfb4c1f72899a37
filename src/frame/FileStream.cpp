#include "frame/FileStream.h"

#include <filesystem>
#include <system_error>

#include "frame/Utf8Path.h"

namespace velmor::frame {

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(PathFromUtf8(path), error);
}

std::string FullPath(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    return Utf8FromPath(absolute.lexically_normal());
}

} // namespace velmor::frame
