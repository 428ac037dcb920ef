#include "app/SettingsFile.h"

#include <cstdlib>
#include <filesystem>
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
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = "/tmp";
    return config + "/kvttools/Comfig.ini";
}

} // namespace kvtt
