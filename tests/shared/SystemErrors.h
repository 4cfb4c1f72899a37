// The operating system's descriptions of the file errors that the tests
// cause, as the file messages end with them: POSIX's strerror texts, or on
// Windows the system's own (its language, or wine's wording), trimmed of the
// final full stop and line end.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace velmor::testing {

#ifdef _WIN32
inline std::string WindowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text, n);
    ::LocalFree(text);
    while (!wide.empty() &&
           (wide.back() == L'.' || wide.back() == L' ' || wide.back() == L'\r' || wide.back() == L'\n')) {
        wide.pop_back();
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                          nullptr);
    return utf8;
}

inline std::string NoSuchFileText() { return WindowsErrorText(ERROR_FILE_NOT_FOUND); }
inline std::string NoSuchFolderText() { return WindowsErrorText(ERROR_PATH_NOT_FOUND); }
// A folder opened as a file.
inline std::string FolderAsFileText() { return WindowsErrorText(ERROR_ACCESS_DENIED); }
inline std::string ReadOnlyText() { return WindowsErrorText(ERROR_ACCESS_DENIED); }
// A file that another program (or this one) holds open.
inline std::string InUseText() { return WindowsErrorText(ERROR_SHARING_VIOLATION); }
inline std::string DiskFullText() { return WindowsErrorText(ERROR_DISK_FULL); }
#else
inline std::string NoSuchFileText() { return "No such file or directory"; }
inline std::string NoSuchFolderText() { return "No such file or directory"; }
inline std::string FolderAsFileText() { return "Is a directory"; }
inline std::string ReadOnlyText() { return "Permission denied"; }
inline std::string InUseText() { return "The file is in use by another program"; }
inline std::string DiskFullText() { return "No space left on device"; }
#endif

} // namespace velmor::testing
