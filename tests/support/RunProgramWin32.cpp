/*
 * Runs a program on Windows to its end and collects its stdout, stderr and exit code. The
 * arguments are joined into one command line, quoted so that the C runtime splits it back into the
 * same argv. When extra variables are given, the child gets a wide environment block holding them
 * followed by this process's own variables. Output arrives through two pipes that are read at the
 * same time.
 */
#include "support/SimProcess.h"

#include "common/WideText.h"

#include <windows.h>

#include <cwchar>
#include <thread>

namespace kvtt::test {
namespace {

// One argument as the C runtime splits a command line again.
std::string quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string drain(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    // Reads until ReadFile fails or returns nothing, which happens once every write end of the
    // pipe is closed.
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    return text;
}

} // namespace

RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    RunResult result;
    std::string commandLine;
    for (const auto& arg : argv)
        commandLine += (commandLine.empty() ? "" : " ") + quoted(arg);

    // The environment block: ours, then the extra NAME=value entries (which win). Wide, so that
    // the program builds the same whether or not the Windows headers default to wide texts.
    std::wstring environment;
    if (!extraEnv.empty()) {
        for (const auto& entry : extraEnv)
            environment += widen(entry) + L'\0';
        wchar_t* own = GetEnvironmentStringsW();
        for (const wchar_t* p = own; p && *p; p += wcslen(p) + 1)
            environment += std::wstring(p) + L'\0';
        FreeEnvironmentStringsW(own);
        // An extra L'\0' ends the block. With no extra variables the string stays empty, so
        // nullptr is passed and the child inherits the environment.
        environment += L'\0';
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return result;
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    // Only the write ends are inherited, so the child receives no handle to the parent's reading
    // side.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    std::wstring wideCommandLine = widen(commandLine);
    const BOOL started = CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        environment.empty() ? nullptr : environment.data(), nullptr, &start, &process);
    // The parent closes its write ends right after CreateProcess. Otherwise drain() would never
    // see the pipes end.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        // stderr is drained on a thread while stdout is read here, so a child blocked writing to
        // one pipe is never left waiting while the other is read.
        std::thread errReader([&] { result.err = drain(errRead); });
        result.out = drain(outRead);
        errReader.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // exitCode stays -1 when the process could not be started or its code could not be read.
        if (GetExitCodeProcess(process.hProcess, &code))
            result.exitCode = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

} // namespace kvtt::test
