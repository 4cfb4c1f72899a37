#include "frame/FileReplace_win.h"

#include <string>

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
    static unsigned counter = 0;
    auto hex = [](unsigned long value) {
        std::wstring text;
        do {
            text.insert(text.begin(), L"0123456789abcdef"[value & 15]);
            value >>= 4;
        } while (value != 0);
        return text;
    };
    const auto slash = target.find_last_of(L'\\');
    return target.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"~velmor-" +
           hex(::GetCurrentProcessId()) + L"-" + hex((++counter + attempt) & 0xFFFFFU) + L".tmp";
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

void PutCopyInPlace(const std::wstring& target, const std::wstring& copy, bool create,
                    const std::string& shown, const ReplaceCalls& calls) {
    const FileMode mode = create ? FileMode::Create : FileMode::Rewrite;
    DWORD error = 0;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0) calls.wait(RetryDelay(attempt));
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
