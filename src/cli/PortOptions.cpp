#include "cli/PortOptions.h"

#include "protocol/PortTable.h"

#include <cctype>

namespace kvtt::cli {

void PortOptions::add(CLI::App* command)
{
    auto* portOpt = command->add_option("--port,-p", port, "COM port, e.g. COM3 (see 'kvtt ports')");
    auto* deviceOpt = command->add_option("--device,-d", device, "Serial device path, e.g. /dev/ttyUSB0");
    portOpt->excludes(deviceOpt);
    command->add_option("--baud,-b", baud, "Baud rate")->capture_default_str()->check(CLI::Range(50u, 4000000u));
    command->add_option("--stop-bits", stopBits, "Stop bits on the line: 1 or 2")
        ->capture_default_str()
        ->check(CLI::IsMember({1, 2}));
}

std::string openFailureReason(const SerialPort& serial)
{
    using P = SerialPort::OpenProblem;
    switch (serial.openProblem()) {
    case P::None: return "";
    case P::NoDevice: return "no such device";
    case P::NoPermission: return "no permission (is your user in the dialout group?)";
    case P::InUse: return "in use by another program";
    case P::LockedByProcess:
        return "in use: locked by process " + std::to_string(serial.lockHolder()) + " (" +
               PortLock::lockFileFor(serial.openedPath()) + ")";
    case P::NotASerialLine: return "not a serial line";
    case P::LineSettings: return "the line settings were refused";
    case P::Stopped: return "stopped";
    }
    return "";
}

bool PortOptions::resolve(SerialPort& serial, int& comNumber, std::string& name, std::string& error) const
{
    if (!device.empty()) {
        serial.setDevicePath(device);
        comNumber = PortTable::comNumberOf(device);
        name = device;
        return true;
    }
    if (port.empty()) {
        error = "no port given: use --port COMn or --device PATH (see 'kvtt ports')";
        return false;
    }
    std::string digits = port;
    if (digits.size() > 3 && (digits[0] == 'C' || digits[0] == 'c') && (digits[1] == 'O' || digits[1] == 'o') &&
        (digits[2] == 'M' || digits[2] == 'm'))
        digits = digits.substr(3);
    int n = 0;
    bool ok = !digits.empty() && digits.size() <= 3;
    for (char c : digits)
        ok = ok && std::isdigit(static_cast<unsigned char>(c));
    if (ok)
        n = std::stoi(digits);
    if (!ok || n < 1 || n > PortTable::MaxCom) {
        error = "'" + port + "' is not a COM port: use COM1 to COM256";
        return false;
    }
    const std::string path = PortTable::devicePath(n);
    comNumber = n;
    name = "COM" + std::to_string(n) + (path.empty() ? "" : " (" + path + ")");
    return true;
}

} // namespace kvtt::cli
