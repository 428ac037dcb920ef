#include "protocol/PortTable.h"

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

std::string linkPath(int comNumber)
{
    return PortTable::overrideFolder() + "/COM" + std::to_string(comNumber);
}

} // namespace

std::string PortTable::overrideFolder()
{
    if (const char* dir = std::getenv("KVTT_PORT_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/kvttools/ports";
    return "/tmp/kvttools-" + std::to_string(getuid()) + "/ports";
}

std::string PortTable::devicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return {};
    std::error_code ec;
    const std::string link = linkPath(comNumber);
    if (fs::is_symlink(link, ec) || fs::exists(link, ec))
        return link;
    for (const Range& r : DefaultTable)
        if (comNumber >= r.firstCom && comNumber < r.firstCom + 32)
            return r.prefix + std::to_string(comNumber - r.firstCom);
    return {};
}

int PortTable::comNumberOf(const std::string& devicePath)
{
    for (int n = 1; n <= MaxCom; ++n)
        if (PortTable::devicePath(n) == devicePath)
            return n;
    return 0;
}

bool PortTable::publish(int comNumber, const std::string& target)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return false;
    std::error_code ec;
    fs::create_directories(overrideFolder(), ec);
    const std::string link = linkPath(comNumber);
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    return !ec;
}

void PortTable::unpublish(int comNumber)
{
    std::error_code ec;
    fs::remove(linkPath(comNumber), ec);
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
