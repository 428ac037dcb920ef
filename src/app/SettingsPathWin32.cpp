#include "app/SettingsFile.h"

#include <windows.h>

#include <cstdlib>

namespace kvtt {
namespace {

std::string executableFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    std::string folder(path, n);
    const auto cut = folder.find_last_of('\\');
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

// Whether files can be created in `folder`: access rights decide on Windows, not the
// read-only attribute, so this tries (and removes what it made).
bool canWriteIn(const std::string& folder)
{
    char probe[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "kvt", 0, probe))
        return false;
    DeleteFileA(probe);
    return true;
}

} // namespace

// Beside the program, as a portable tool keeps it; when the program sits in a folder its user
// cannot write (Program Files), in the user's application data instead.
std::string settingsFilePath()
{
    const std::string beside = executableFolder();
    if (!beside.empty() && canWriteIn(beside))
        return beside + "\\Comfig.ini";
    const char* appData = std::getenv("APPDATA");
    const std::string base = appData && *appData ? appData : (beside.empty() ? "." : beside);
    return base + "\\kvttools\\Comfig.ini";
}

std::string settingsPathProblem(Language)
{
    return {};
}

} // namespace kvtt
