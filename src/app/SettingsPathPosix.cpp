#include "app/SettingsFile.h"

#include "common/PrivateFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace kvtt {
namespace {

std::string executableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

} // namespace

std::string settingsFilePath()
{
    return settingsFilePathFor(executableFolder());
}

std::string settingsFilePathFor(const std::string& programFolder)
{
    // An installed program (its README in ../share/doc/kvttools, as `cmake --install` and the
    // package put it) never writes into the system's program folder, not even as root.
    std::error_code ec;
    const bool installed =
        !programFolder.empty() &&
        std::filesystem::is_regular_file(std::filesystem::path(programFolder) / "../share/doc/kvttools/README.md", ec);
    if (!programFolder.empty() && !installed && ::access(programFolder.c_str(), W_OK) == 0)
        return programFolder + "/Comfig.ini";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/kvttools/Comfig.ini";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/kvttools/Comfig.ini";
    // Without HOME, the home folder the user database names.
    if (const struct passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir == '/' &&
                                                              std::string_view(user->pw_dir) != "/")
        return std::string(user->pw_dir) + "/.config/kvttools/Comfig.ini";
    // Else the user's private folder in /tmp, never a name another user could create first;
    // none at all when that folder is not safe (settingsPathProblem says why).
    std::string folder, problem;
    if (!userPrivateFolder(folder, problem))
        return {};
    return folder + "/Comfig.ini";
}

std::string settingsPathProblem(Language language)
{
    if (!settingsFilePath().empty())
        return {};
    std::string folder, problem;
    userPrivateFolder(folder, problem, language);
    return problem;
}

} // namespace kvtt
