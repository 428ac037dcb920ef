#include "widgets/DesktopOpener.h"

#include <QString>

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace kvtt {
namespace {

// The default value of a key under HKEY_CLASSES_ROOT; empty when it cannot be read.
std::wstring classesRootValue(const std::wstring& key)
{
    wchar_t value[MAX_PATH + 1] = {};
    LONG size = sizeof value - sizeof(wchar_t);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// A program that did not start, as the codes of the reasons' table.
int startFailure(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return 2;
    case ERROR_PATH_NOT_FOUND: return 3;
    case ERROR_ACCESS_DENIED: return 5;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return 8;
    case ERROR_BAD_EXE_FORMAT: return 11;
    default: return static_cast<int>(error > 32 ? 0 : error);
    }
}

} // namespace

// ShellExecute's results above 32 mean success; 32 and below are the reasons of the table.
int openWithDesktop(const QUrl& url)
{
    const std::wstring address =
        (url.isLocalFile() ? QString(url.toLocalFile()).replace(QLatin1Char('/'), QLatin1Char('\\')) : url.toString())
            .toStdWString();
    const auto shell = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW));
    if (shell > 32)
        return 0;
    // No program for the address's kind: the browser registered for web pages, its command line
    // cut before the placeholder of the page, with the address after one blank.
    const std::wstring pageClass = classesRootValue(L".htm");
    if (pageClass.empty())
        return static_cast<int>(shell);
    std::wstring command = classesRootValue(pageClass + L"\\shell\\open\\command");
    if (command.empty())
        return static_cast<int>(shell);
    if (const auto quoted = command.find(L"\"%1\""); quoted != std::wstring::npos)
        command.resize(quoted);
    else if (const auto bare = command.find(L"%1"); bare != std::wstring::npos)
        command.resize(bare);
    command += L" " + address;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return startFailure(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

} // namespace kvtt
