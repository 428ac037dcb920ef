#include "protocol/PortCheck.h"

#include "protocol/PortTable.h"
#include "protocol/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

// A serial-core port without a chip behind it (most of /dev/ttyS*) reports type 0.
bool noUartBehind(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path device = std::filesystem::canonical(path, ec);
    if (ec)
        return false;
    std::ifstream type("/sys/class/tty/" + device.filename().string() + "/type");
    int value = -1;
    return type >> value && value == 0;
}

} // namespace

PortState checkPort(int comNumber)
{
    const std::string path = PortTable::devicePath(comNumber);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return PortState::Absent;
    if (SerialPort::probe(comNumber))
        return PortState::Available;
    if (noUartBehind(path))
        return PortState::Absent;
    // It did not open for us: ask the device itself why.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case EACCES:
        case EPERM: return PortState::NoPermission;
        case EBUSY: return PortState::Busy;
        default: return PortState::Absent; // gone, or no hardware behind the node
        }
    }
    const bool serial = ::isatty(fd) == 1;
    ::close(fd);
    // It opens but not exclusively: another program holds it.
    return serial ? PortState::Busy : PortState::Absent;
}

PortSurvey surveyPorts()
{
    PortSurvey survey;
    for (int k = 1; k <= PortTable::MaxCom; ++k) {
        switch (checkPort(k)) {
        case PortState::Available: survey.available.push_back(k); break;
        case PortState::NoPermission: survey.noPermission.push_back(k); break;
        case PortState::Busy: survey.busy.push_back(k); break;
        case PortState::Absent: break;
        }
    }
    return survey;
}

} // namespace kvtt
