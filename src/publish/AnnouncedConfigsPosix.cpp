/*
 * Finds the state folder for the announced-configs file, making any missing folder on the way with
 * mode 0700. The kvttools folder is accepted only when lstat shows a real directory owned by the
 * effective user with no group or other permission bits.
 */
#include "publish/AnnouncedConfigs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

// Makes `folder` (mode 0700) unless it is there.
bool makeFolder(const std::string& folder, std::string& problem)
{
    // A folder that already exists counts as made; its mode is not changed here and is checked
    // only for kvttools below.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    problem = folder + " cannot be made: " + std::strerror(errno);
    return false;
}

} // namespace

bool announcedConfigsFile(std::string& path, std::string& problem)
{
    std::string base;
    // Only an absolute XDG_STATE_HOME is used; an empty or relative one falls back to the home
    // folder.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        // Made with its parents when missing, private as the base folders are.
        base = state;
        // Each prefix up to a slash is made in turn, starting past the leading slash: for /a/b
        // this makes /a here and /a/b just after.
        for (auto slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1))
            if (!makeFolder(base.substr(0, slash), problem))
                return false;
        if (!makeFolder(base, problem))
            return false;
    } else {
        const char* home = std::getenv("HOME");
        // HOME must be absolute too; otherwise the password entry of the effective user gives the
        // home folder.
        std::string homeFolder = home && *home == '/' ? home : "";
        if (homeFolder.empty())
            if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
                homeFolder = pw->pw_dir;
        if (homeFolder.empty()) {
            problem = "neither XDG_STATE_HOME nor a home folder is known";
            return false;
        }
        // ~/.local/state, as the XDG base folders are made: private to the user.
        if (!makeFolder(homeFolder + "/.local", problem) || !makeFolder(homeFolder + "/.local/state", problem))
            return false;
        base = homeFolder + "/.local/state";
    }
    const std::string folder = base + "/kvttools";
    if (!makeFolder(folder, problem))
        return false;
    struct stat st {};
    // lstat, not stat: a symbolic link standing in for the folder is refused as not a folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        problem = folder + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        problem = folder + " is open to other users; fix: chmod 700 " + folder;
        return false;
    }
    path = folder + "/mqtt-announced.json";
    return true;
}

} // namespace kvtt
