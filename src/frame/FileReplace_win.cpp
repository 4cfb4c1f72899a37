#include "frame/FileReplace_win.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "frame/WideText.h"

namespace velmor::frame {
namespace {

// A path as the messages show it: without the long form's prefix.
std::string Shown(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return Utf8FromWide(L"\\\\" + path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0) return Utf8FromWide(path.substr(4));
    return Utf8FromWide(path);
}

// Failures of ReplaceFileW that leave both files as they were and may pass
// when a scanner lets go of a file.
bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

constexpr int kReplaceAttempts = 5;

DWORD RetryDelay(int attempt) { return 50U << attempt; } // 100, 200, 400, 800 ms

// The folder part of a path in the long form, with its last backslash.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1);
}

// The process id in a copy's name "~velmor-PID-N.tmp", or 0 when the name is
// not one of a copy.
DWORD CopyOwner(const std::wstring& name) {
    const std::wstring start = L"~velmor-";
    const std::wstring end = L".tmp";
    if (name.size() < start.size() + end.size() + 3 || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0) {
        return 0;
    }
    const std::wstring middle = name.substr(start.size(), name.size() - start.size() - end.size());
    const auto dash = middle.find(L'-');
    auto hex = [](const std::wstring& text, DWORD& value) {
        if (text.empty() || text.size() > 8) return false;
        value = 0;
        for (const wchar_t c : text) {
            const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<DWORD>(digit);
        }
        return true;
    };
    DWORD pid = 0;
    DWORD number = 0;
    if (dash == std::wstring::npos || !hex(middle.substr(0, dash), pid) ||
        !hex(middle.substr(dash + 1), number))
        return 0;
    return pid;
}

// True when no process of that id runs (one that ended but whose handle
// another program holds counts as gone).
bool ProcessGone(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

std::wstring FullPathName(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    }
    if (n == 0 || n > full.size()) return path;
    full.resize(n);
    return full;
}

} // namespace

std::string Reason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason =
        n != 0 ? Utf8FromWide(std::wstring(text, n)) : "System error " + std::to_string(error);
    if (text != nullptr) ::LocalFree(text);
    return reason;
}

// A short name for a new copy next to the file (in the long form), whatever
// the length of the file's own name.
std::wstring CopyName(const std::wstring& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    auto hex = [](unsigned long value) {
        std::wstring text;
        do {
            text.insert(text.begin(), L"0123456789abcdef"[value & 15]);
            value >>= 4;
        } while (value != 0);
        return text;
    };
    return FolderOf(target) + L"~velmor-" + hex(::GetCurrentProcessId()) + L"-" +
           hex((++counter + attempt) & 0xFFFFFU) + L".tmp";
}

std::wstring LongPath(const std::wstring& path) {
    const std::wstring full = FullPathName(path);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

ReplaceCalls SystemReplaceCalls() {
    ReplaceCalls calls;
    calls.replace = [](const std::wstring& target, const std::wstring& copy) -> DWORD {
        return ::ReplaceFileW(target.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr)
                   ? 0
                   : ::GetLastError();
    };
    calls.move = [](const std::wstring& copy, const std::wstring& target) -> DWORD {
        return ::MoveFileExW(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : ::GetLastError();
    };
    calls.wait = [](DWORD milliseconds) { ::Sleep(milliseconds); };
    return calls;
}

bool NamesFile(const std::wstring& name, HANDLE file) {
    const HANDLE named = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = ::GetFileInformationByHandle(file, &a) && ::GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

DWORD NameNewFile(HANDLE copy, const std::wstring& target) {
    // The system's own form of the name (\??\ in place of \\?\), which every
    // version takes as it is.
    std::wstring name = target;
    if (name.rfind(L"\\\\?\\", 0) == 0) name[1] = L'?';
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return ::SetFileInformationByHandle(copy, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))
               ? 0
               : ::GetLastError();
}

void RemoveLeftCopies(const std::wstring& target) {
    const std::wstring folder = FolderOf(target);
    {
        // Once per folder and run: a run that writes many files into one
        // folder looks through it once.
        static std::mutex mutex;
        static std::set<std::wstring> looked;
        const std::lock_guard<std::mutex> lock(mutex);
        if (!looked.insert(folder).second) return;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder + L"~velmor-*.tmp").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD pid = CopyOwner(found.cFileName);
        if (pid == 0 || pid == ::GetCurrentProcessId() || !ProcessGone(pid)) continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        // Opened for nobody else: a copy that some program holds open stays.
        const HANDLE copy = ::CreateFileW((folder + found.cFileName).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (copy == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(copy, &info) && info.nNumberOfLinks == 1 &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            FILE_DISPOSITION_INFO remove{};
            remove.DeleteFile = TRUE;
            ::SetFileInformationByHandle(copy, FileDispositionInfo, &remove, sizeof remove);
        }
        ::CloseHandle(copy);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

void PutCopyInPlace(const std::wstring& target, const std::wstring& copy, HANDLE locked, bool create,
                    const std::string& shown, const ReplaceCalls& calls) {
    const FileMode mode = create ? FileMode::Create : FileMode::Rewrite;
    DWORD error = 0;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0) calls.wait(RetryDelay(attempt));
        // Another program may have renamed a new file over the one locked
        // (where the system lets it): that file is left as it is.
        if (!NamesFile(target, locked)) {
            ::DeleteFileW(copy.c_str());
            ThrowOpenFailure(mode, shown, kFileReplacedReason);
        }
        error = calls.replace(target, copy);
        if (error == 0) return;
        if (!MayPass(error)) break;
    }
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is gone (or has another name) and the new content is
        // only in the copy: it must reach the file's name, or stay.
        for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
            if (attempt > 0) calls.wait(RetryDelay(attempt));
            error = calls.move(copy, target);
            if (error == 0) return;
        }
        ThrowOpenFailure(mode, shown,
                         TrimReason(Reason(error)) + ". The new content is kept in \"" + Shown(copy) + "\"");
    }
    ::DeleteFileW(copy.c_str());
    ThrowOpenFailure(mode, shown, Reason(error));
}

} // namespace velmor::frame
