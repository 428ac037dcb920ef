/*
 * Starts kvtt-plot.exe from the folder of the running executable, waits for it and returns its
 * exit code as kvtt's own. ownFolder finds that folder. quoted escapes each argument so the
 * child's C runtime splits the single Windows command line back into the same arguments.
 */
#include "cli/LogPlot.h"

#include "cli/Commands.h"
#include "common/WideText.h"

#include <windows.h>

#include <iostream>
#include <vector>

namespace kvtt::cli {
namespace {

std::wstring ownFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A result equal to the buffer's size means the path was cut short, so the buffer doubles
        // until the count fits below it.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            std::wstring file(path.data(), n);
            // Keeps the trailing separator; with no separator, npos + 1 is 0 and the folder is
            // empty.
            return file.substr(0, file.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

// One argument as the C runtime splits a command line again.
std::wstring quoted(const std::wstring& arg)
{
    // Only an empty argument or one holding a space, tab or quote is wrapped in quotes.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes stay literal unless a quote follows; before a quote they are doubled and one
        // more escapes it, so a\"b becomes "a\\\"b".
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

// kvtt-plot.exe, beside kvtt.exe, draws the picture; kvtt waits for it and ends as it ends.
int runPlotter(const std::vector<std::string>& arguments, Language language)
{
    const std::wstring plotter = ownFolder() + L"kvtt-plot.exe";
    const DWORD attributes = GetFileAttributesW(plotter.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::cerr << "kvtt: " << fillText(PlotText::PlotterMissing, language, narrowToUtf8(plotter)) << "\n";
        return ExitFailure;
    }
    std::wstring commandLine = quoted(plotter);
    for (const std::string& a : arguments)
        commandLine += L" " + quoted(widen(a));
    std::cout.flush();
    std::cerr.flush();
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(plotter.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
        std::cerr << "kvtt: "
                  << fillText(PlotText::CannotStart, language, narrowToUtf8(plotter),
                              "error " + std::to_string(GetLastError()))
                  << "\n";
        return ExitFailure;
    }
    // kvtt blocks here for as long as the plotter runs.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = ExitFailure;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace kvtt::cli
