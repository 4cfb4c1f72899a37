// File names travel through the program as UTF-8 strings. These turn them into
// the standard library's paths and back; on Windows a path holds UTF-16, so a
// name in any script reaches the wide file functions unchanged.
#pragma once

#include <filesystem>
#include <string>

namespace velmor::frame {

inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace velmor::frame
