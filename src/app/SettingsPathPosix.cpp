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
    const std::string beside = executableFolder();
    if (!beside.empty() && ::access(beside.c_str(), W_OK) == 0)
        return beside + "/Comfig.ini";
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
