#include "protocol/PortTable.h"

#include <cctype>
#include <string_view>

namespace kvtt {

// On Windows a COM number is the port itself: COM n is the device \\.\COMn, and the
// system's own port names leave nothing to map or publish.

std::string PortTable::overrideFolder()
{
    return {};
}

std::string PortTable::overrideFolder(std::string& problem)
{
    problem.clear();
    return {};
}

std::string PortTable::devicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return {};
    return "\\\\.\\COM" + std::to_string(comNumber);
}

int PortTable::comNumberOf(const std::string& devicePath)
{
    std::string_view name = devicePath;
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    if (name.size() < 4 || name.size() > 6)
        return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    int n = 0;
    for (const char c : name.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= MaxCom && name[3] != '0' ? n : 0;
}

bool PortTable::publish(int, const std::string&, std::string*)
{
    return false;
}

bool PortTable::unpublish(int, const std::string&)
{
    return false;
}

} // namespace kvtt
