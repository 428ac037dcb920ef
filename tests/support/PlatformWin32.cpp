/*
 * Windows versions of the platform helpers. Each process is this test program started suspended:
 * endedProcessId ends it at once, and OtherProcess keeps it until its destructor terminates it.
 */
#include "support/Platform.h"

#include <windows.h>

#include <atomic>

namespace kvtt::test {
namespace {

// This test program itself, started suspended: a process that does nothing until it is ended.
PROCESS_INFORMATION startSuspended()
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The process is started suspended and never resumed, so this argument is never acted on. On
    // failure the result is zero-filled, which callers detect by a null hProcess.
    std::string commandLine = std::string("\"") + self + "\" --gtest_list_tests";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return {};
    return process;
}

void endProcess(const PROCESS_INFORMATION& process)
{
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace

void markReadOnly(const std::string& path)
{
    // The flag is ORed in, so the file's other attributes stay.
    SetFileAttributesA(path.c_str(), GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

NamedPipe::NamedPipe(const std::string&, const std::string& name)
{
    static std::atomic<int> made{0};
    // The process id and a per-process counter keep names distinct within a run and across runs at
    // the same time. Only one instance is allowed.
    path_ = "\\\\.\\pipe\\kvtt-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made) + "-" + name;
    const HANDLE h = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                      nullptr);
    if (h == INVALID_HANDLE_VALUE)
        path_.clear();
    else
        handle_ = h;
}

NamedPipe::~NamedPipe()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

unsigned long endedProcessId()
{
    const PROCESS_INFORMATION process = startSuspended();
    if (!process.hProcess)
        return 0;
    endProcess(process);
    // The id is returned after the process has ended and its handles are closed, so the system may
    // give it out again.
    return process.dwProcessId;
}

OtherProcess::OtherProcess()
{
    const PROCESS_INFORMATION process = startSuspended();
    if (!process.hProcess)
        return;
    // Only the process handle is kept. Closing the thread handle does not end the process.
    CloseHandle(process.hThread);
    handle_ = process.hProcess;
    id_ = process.dwProcessId;
}

OtherProcess::~OtherProcess()
{
    if (!handle_)
        return;
    TerminateProcess(static_cast<HANDLE>(handle_), 0);
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle_));
}

} // namespace kvtt::test
