// The password prompt in a Windows console: the console's echo is off while the line is typed,
// and the line is read as UTF-16 and handed on as UTF-8.
#include "cli/Passwords.h"

#include <windows.h>

#include <iostream>
#include <iterator>
#include <string>

namespace kvtt::cli {

bool standardInputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool readHiddenLine(const std::string& prompt, std::string& line)
{
    std::cerr << prompt << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode))
        return false;
    // Echo is cleared and line input kept, so ReadConsoleW returns only once Enter is pressed and
    // the typed keys never appear; the saved mode is put back after the loop whether or not a line
    // ended.
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring typed;
    bool ended = false;
    while (!ended) {
        wchar_t buffer[256];
        DWORD n = 0;
        if (!ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &n, nullptr) || n == 0)
            break;
        // Characters after the first newline in a buffer are dropped, and every CR is skipped, so
        // the console's "abc\r\n" gives "abc".
        for (DWORD i = 0; i < n && !ended; ++i) {
            if (buffer[i] == L'\n')
                ended = true;
            else if (buffer[i] != L'\r')
                typed.push_back(buffer[i]);
        }
    }
    SetConsoleMode(input, mode);
    // Enter was not echoed either, so this newline ends the prompt's line.
    std::cerr << "\n";
    // A failed or empty read before any newline returns false and leaves `line` as it was.
    if (!ended)
        return false;
    line.clear();
    if (!typed.empty()) {
        // The first call only measures the UTF-8 length; the second converts into the string
        // resized to exactly that length.
        const int size = WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()), nullptr, 0,
                                             nullptr, nullptr);
        line.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()), line.data(), size, nullptr,
                                nullptr);
    }
    return true;
}

} // namespace kvtt::cli
