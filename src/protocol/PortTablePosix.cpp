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

} // namespace kvtt
