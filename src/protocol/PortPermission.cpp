#include "protocol/PortPermission.h"

#include <filesystem>
#include <system_error>

namespace kvtt {

std::string portDisplayName(int comNumber, const std::string& device)
{
    // A COM number published as a link in the port folder: the device it leads to.
    std::string shown = device;
    std::error_code ec;
    if (!device.empty() && std::filesystem::is_symlink(device, ec)) {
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
