// How a new copy takes a file's place on Windows, and the system's error
// texts. The system calls come as
// functions, so that the tests can stand in for a system that fails the way
// the documentation says ReplaceFileW may.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>

namespace velmor::frame {

struct ReplaceCalls {
    // ReplaceFileW(target, copy) without a backup: 0, or the error.
    std::function<DWORD(const std::wstring& target, const std::wstring& copy)> replace;
    // MoveFileExW(copy, target), replacing and writing through: 0, or the error.
    std::function<DWORD(const std::wstring& copy, const std::wstring& target)> move;
    std::function<void(DWORD milliseconds)> wait;
};

ReplaceCalls SystemReplaceCalls();

// The system's own description of the error, in the system's language (a
// file that another program holds open included).
std::string Reason(DWORD error);

// A short name for a new copy next to target (in the long form), whatever the
// length of the file's own name: "~velmor-PID-N.tmp".
std::wstring CopyName(const std::wstring& target, unsigned attempt);

// Puts the closed copy in the place of the closed file target (both in the
// long form), keeping the file's attributes and security. A failure that
// leaves the file as it was is retried a few times, briefly (virus scanners,
// indexers and sync clients hold fresh files for a moment), and the copy is
// then deleted. When ReplaceFileW has taken the old file away but could not
// move the copy into its place, the move is retried; if it still fails, the
// copy is kept and the message names it. Throws EFCreateError (create) or
// EFOpenError with "Cannot ... file "<shown path>". <reason>".
void PutCopyInPlace(const std::wstring& target, const std::wstring& copy, bool create,
                    const std::string& shown, const ReplaceCalls& calls);

// The form of path that the file functions take at any length: the full
// path, with "\\?\" (or "\\?\UNC\") in front; device names as they are.
std::wstring LongPath(const std::wstring& path);

} // namespace velmor::frame
