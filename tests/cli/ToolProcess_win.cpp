// velmor-rle run through CreateProcessW, with its arguments in UTF-16 on a
// command line quoted as the C runtime splits it, and its output streams into
// files.
#include "ToolProcess.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <stdexcept>

#include "TempDir.h"

namespace velmor::testing {
namespace {

std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// One argument as the C runtime reads it back: quoted when it is empty or
// holds blanks or quotes; a quote and the backslashes before it, and the
// backslashes before the closing quote, escaped.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The test's environment without the variables that environment sets, then
// those: a block of NUL-ended "NAME=value" strings, ended by another NUL.
std::wstring EnvironmentBlock(const Environment& environment) {
    std::wstring block;
    wchar_t* const strings = ::GetEnvironmentStringsW();
    for (const wchar_t* variable = strings; *variable != L'\0'; variable += std::wcslen(variable) + 1) {
        const std::wstring text(variable);
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || Upper(text.substr(0, name.size() + 1)) == Upper(Wide(name) + L"=");
        if (!replaced) block += text + L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : environment)
        block += Wide(name) + L"=" + Wide(value) + L'\0';
    return block + L'\0';
}

// A handle that the tool inherits as one of its standard streams.
HANDLE InheritedFile(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open a standard stream file for the tool");
    return file;
}

// Starts the tool with args and the given standard streams, which it
// inherits; returns its process handle.
HANDLE StartTool(const std::vector<std::string>& args, const std::wstring& environmentBlock, HANDLE in,
                 HANDLE out, HANDLE err) {
    const std::wstring program = Wide(VELMOR_RLE_PATH);
    std::wstring commandLine = Quoted(program);
    for (const std::string& arg : args)
        commandLine += L" " + Quoted(Wide(arg));
    std::wstring block = environmentBlock;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The test's current folder, named for the tool (wine would otherwise
    // start it on the drive of the test's start).
    const std::wstring folder = std::filesystem::current_path().wstring();
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                          folder.c_str(), &startup, &process);
    if (!started) return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// The exit code of process once it has ended; closes its handle.
int WaitFor(HANDLE process) {
    ::WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process, &exitCode);
    ::CloseHandle(process);
    return static_cast<int>(exitCode);
}

} // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdinFile,
                const Environment& environment) {
    TempDir dir;
    const std::string outFile = dir.File("stdout");
    const std::string errFile = dir.File("stderr");

    const HANDLE in =
        InheritedFile(stdinFile.empty() ? L"NUL" : Wide(stdinFile), GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = InheritedFile(Wide(outFile), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = InheritedFile(Wide(errFile), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE process = StartTool(args, EnvironmentBlock(environment), in, out, err);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (process == nullptr) throw std::runtime_error("cannot start " + std::string(VELMOR_RLE_PATH));

    ToolRun run;
    run.exitCode = WaitFor(process);
    run.out = ReadText(outFile);
    run.err = ReadText(errFile);
    return run;
}

ToolRun RunToolIntoClosedPipe(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string errFile = dir.File("stderr");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // Only the write end goes to the tool.
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    const HANDLE in = InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE err = InheritedFile(Wide(errFile), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE process = StartTool(args, EnvironmentBlock({}), in, writeEnd, err);
    ::CloseHandle(in);
    ::CloseHandle(writeEnd);
    ::CloseHandle(err);
    if (process == nullptr) {
        ::CloseHandle(readEnd);
        throw std::runtime_error("cannot start " + std::string(VELMOR_RLE_PATH));
    }

    ToolRun run;
    char first = 0;
    DWORD got = 0;
    if (::ReadFile(readEnd, &first, 1, &got, nullptr) && got == 1) run.out.assign(1, first);
    ::CloseHandle(readEnd);
    run.exitCode = WaitFor(process);
    run.err = ReadText(errFile);
    return run;
}

} // namespace velmor::testing
