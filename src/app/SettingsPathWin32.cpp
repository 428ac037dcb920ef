#include "app/SettingsFile.h"

#include "common/WideText.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace kvtt {
namespace {

// What the installer puts beside the program it installs (packaging/windows/installer.nsi).
constexpr const wchar_t* InstallerUninstallerName = L"Uninstall.exe";

std::wstring executableFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            const std::wstring file(path.data(), n);
            const auto cut = file.find_last_of(L"\\/");
            return cut == std::wstring::npos ? std::wstring() : file.substr(0, cut);
        }
        path.resize(path.size() * 2);
    }
}

// Whether files can be created in `folder`: access rights decide on Windows, not the
// read-only attribute, so this tries (and removes what it made).
bool canWriteIn(const std::wstring& folder)
{
    wchar_t probe[MAX_PATH];
    if (folder.size() > MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"kvt", 0, probe))
        return false;
    DeleteFileW(probe);
    return true;
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user's roaming application data (%APPDATA%).
std::wstring applicationData()
{
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)) && folder)
        path = folder;
    CoTaskMemFree(folder);
    if (path.empty())
        if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData && *appData)
            path = appData;
    return path;
}

} // namespace

std::string settingsFilePath()
{
    return settingsFilePathFor(narrowToUtf8(executableFolder()));
}

// Beside the program, as a portable copy keeps it. An installed program (the installer's
// uninstaller lies beside it) and a program whose folder its user cannot write (Program
// Files) use the user's application data: %APPDATA%\KVTTools\Comfig.ini.
std::string settingsFilePathFor(const std::string& programFolder)
{
    const std::wstring folder = widen(programFolder);
    if (!folder.empty() && !isFile(folder + L"\\" + InstallerUninstallerName) && canWriteIn(folder))
        return programFolder + "\\Comfig.ini";
    std::wstring base = applicationData();
    if (base.empty())
        base = folder.empty() ? L"." : folder;
    return narrowToUtf8(base) + "\\KVTTools\\Comfig.ini";
}

std::string settingsPathProblem(Language)
{
    return {};
}

} // namespace kvtt
