// What both platforms' serial ports share: copies, and COM numbers resolved to devices.
#include "protocol/SerialPort.h"

#include "protocol/PortTable.h"

namespace kvtt {

SerialPort::~SerialPort()
{
    // Releases the open descriptor or handle (and, on POSIX, the port's locks) while the members
    // still exist.
    close();
}

// Only settings are copied; the copy starts closed with no problem or opened path.
SerialPort::SerialPort(const SerialPort& other)
    : baudRate_(other.baudRate_), devicePath_(other.devicePath_), stop_(other.stop_)
{
}

SerialPort& SerialPort::operator=(const SerialPort& other)
{
    if (this != &other) {
        // Closing first releases this object's own descriptor instead of losing it when the
        // settings are replaced.
        close();
        baudRate_ = other.baudRate_;
        devicePath_ = other.devicePath_;
        stop_ = other.stop_;
    }
    return *this;
}

bool SerialPort::open(int comNumber, std::uint32_t baudRate, int stopBitCode)
{
    // A second open keeps the current connection and ignores the new settings.
    if (isOpen_)
        return true;
    const std::string path = devicePath_.empty() ? PortTable::devicePath(comNumber) : devicePath_;
    // An out-of-range COM number, or one without an entry, leaves no path.
    if (path.empty()) {
        openedPath_.clear();
        openProblem_ = OpenProblem::NoDevice;
        return false;
    }
    return openDevice(path, baudRate, stopBitCode);
}

} // namespace kvtt
