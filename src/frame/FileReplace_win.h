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

// True while name (in the long form) names the file open as file: the same
// volume serial and file index.
bool NamesFile(const std::wstring& name, HANDLE file);

// Puts the closed copy in the place of the file target (both in the long
// form), keeping the file's attributes and security. locked is the file's
// own handle, which stays open across the replace and keeps other writers
// out (it shares reading and deleting, as ReplaceFileW needs); before each
// try, target must still name it, or the copy goes and the replace is
// refused with "Another program replaced the file meanwhile". A failure
// that leaves the file as it was is retried a few times, briefly (virus
// scanners, indexers and sync clients hold fresh files for a moment), and
// the copy is then deleted. When ReplaceFileW has taken the old file away
// but could not move the copy into its place, the move is retried; if it
// still fails, the copy is kept and the message names it. Throws
// EFCreateError (create) or EFOpenError with "Cannot ... file "<shown
// path>". <reason>".
void PutCopyInPlace(const std::wstring& target, const std::wstring& copy, HANDLE locked, bool create,
                    const std::string& shown, const ReplaceCalls& calls);

// Gives the open copy (opened with DELETE access) the name target (in the
// long form), unless a file of that name exists: 0, or the error.
DWORD NameNewFile(HANDLE copy, const std::wstring& target);

// Removes the copies that killed runs left next to target (in the long
// form): "~velmor-PID-N.tmp" whose process is gone and that nobody holds
// open. Others' files, and copies of running processes, are left alone.
// Each folder is looked through once per run.
void RemoveLeftCopies(const std::wstring& target);

// The form of path that the file functions take at any length: the full
// path, with "\\?\" (or "\\?\UNC\") in front; device names as they are.
std::wstring LongPath(const std::wstring& path);

} // namespace velmor::frame
