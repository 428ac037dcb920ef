#include "protocol/PortTable.h"

#include "common/PrivateFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kvtt {
namespace {

struct Range {
    int firstCom;
    const char* prefix;
};
constexpr Range DefaultTable[] = {
    {1, "/dev/ttyUSB"}, {33, "/dev/ttyACM"}, {65, "/dev/ttyS"}, {97, "/dev/ttyAMA"}};

} // namespace

std::string PortTable::overrideFolder()
{
    std::string problem;
    return overrideFolder(problem);
}

std::string PortTable::overrideFolder(std::string& problem)
{
    problem.clear();
    if (const char* dir = std::getenv("KVTT_PORT_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/kvttools/ports";
    // No runtime folder of the user's own: a folder in /tmp that only this user can enter,
    // or none at all (then only the fixed table counts).
    std::string folder;
    if (!userPrivateFolder(folder, problem))
        return {};
    return folder + "/ports";
}

std::string PortTable::devicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return {};
    const std::string folder = overrideFolder();
    if (!folder.empty()) {
        std::error_code ec;
        const std::string link = folder + "/COM" + std::to_string(comNumber);
        // A link another user made is never followed: it may lead to their pseudo-terminal.
        if ((fs::is_symlink(link, ec) || fs::exists(link, ec)) && linkOwnedByUserOrRoot(link))
            return link;
    }
    for (const Range& r : DefaultTable)
        if (comNumber >= r.firstCom && comNumber < r.firstCom + 32)
            return r.prefix + std::to_string(comNumber - r.firstCom);
    return {};
}

namespace {

// n when `text` is `prefix` followed by the decimal n (no sign, no leading zero), else -1.
int numberAfter(const std::string& text, const std::string& prefix)
{
    if (!text.starts_with(prefix) || text.size() == prefix.size() || text.size() > prefix.size() + 3)
        return -1;
    int n = 0;
    for (std::size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return std::to_string(n).size() == text.size() - prefix.size() ? n : -1;
}

} // namespace

// The COM number whose devicePath() is `devicePath`, found from the path's own form (an
// override link's name, a default table device) with one look at the override folder, not by
// asking for every COM number's path in turn.
int PortTable::comNumberOf(const std::string& devicePath)
{
    const int linked = numberAfter(devicePath, overrideFolder() + "/COM");
    if (linked >= 1 && linked <= MaxCom && PortTable::devicePath(linked) == devicePath)
        return linked;
    for (const Range& r : DefaultTable) {
        const int k = numberAfter(devicePath, r.prefix);
        if (k >= 0 && k < 32)
            return PortTable::devicePath(r.firstCom + k) == devicePath ? r.firstCom + k : 0;
    }
    return 0;
}

bool PortTable::publish(int comNumber, const std::string& target, std::string* problem)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return false;
    std::string why;
    const std::string folder = overrideFolder(why);
    if (folder.empty()) {
        if (problem)
            *problem = why;
        return false;
    }
    // A folder of the user's choice (or below the user's own runtime or private folder) is made
    // as any other: the port folder may be shared on purpose, with another user or with udev.
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string link = folder + "/COM" + std::to_string(comNumber);
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    if (ec && problem)
        *problem = link + ": " + ec.message();
    return !ec;
}

bool PortTable::unpublish(int comNumber, const std::string& target)
{
    const std::string folder = overrideFolder();
    if (folder.empty())
        return false;
    // Only our own link: another program may have published the same COM number since.
    const std::string link = folder + "/COM" + std::to_string(comNumber);
    std::error_code ec;
    if (!fs::is_symlink(link, ec) || fs::read_symlink(link, ec) != fs::path(target) || ec)
        return false;
    return fs::remove(link, ec);
}

std::vector<int> PortTable::systemPorts()
{
    std::vector<int> all;
    for (int n = 1; n <= MaxCom; ++n)
        all.push_back(n);
    return all;
}

std::string PortTable::description(int comNumber)
{
    const std::string path = devicePath(comNumber);
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path target = fs::read_symlink(path, ec);
        if (!ec)
            return target.string();
    }
    return path;
}

} // namespace kvtt
