#include "protocol/PortPermission.h"

#include "protocol/PortTable.h"

#include <filesystem>
#include <system_error>

namespace kvtt {

std::string portDisplayName(int comNumber, const std::string& device)
{
    // The COM number's own device: what the system calls the port (POSIX: the device, or for a
    // link of the port folder the device it leads to; Windows: the port's friendly name).
    std::string shown = device;
    std::error_code ec;
    if (comNumber > 0 && device == PortTable::devicePath(comNumber)) {
        shown = PortTable::description(comNumber);
    } else if (!device.empty() && std::filesystem::is_symlink(device, ec)) {
        const auto target = std::filesystem::read_symlink(device, ec);
        if (!ec)
            shown = target.string();
    }
    if (comNumber <= 0)
        return shown;
    const std::string com = "COM" + std::to_string(comNumber);
    return shown.empty() ? com : com + " (" + shown + ")";
}

std::string noPermissionMessage(const std::string& portName, Language language)
{
    std::string text = NoPermissionToOpen.text(language);
    text.replace(text.find("%1"), 2, portName);
    if (language == Language::English)
        text += ' ';
    return text + DialoutFix.text(language);
}

std::string deniedPortName(const SerialPort& port, int comNumber)
{
    if (port.openProblem() != SerialPort::OpenProblem::NoPermission)
        return {};
    return portDisplayName(comNumber, port.openedPath());
}

} // namespace kvtt
