#pragma once
#include <vector>

namespace kvtt {

// Why a COM port can or cannot be opened right now.
enum class PortState {
    Available,    // opens exclusively now
    Absent,       // no device (nothing plugged in, no such port, not a serial device)
    NoPermission, // the device is there but this user may not open it
    Busy,         // the device is there but another program holds it
};

// Looks at COM n (1..256) through the port table.
PortState checkPort(int comNumber);

// The system's ports (COM1..COM256 on POSIX, those Windows reports): the ports that open now,
// in ascending order, and the devices that are there but cannot be opened, by cause.
struct PortSurvey {
    std::vector<int> available;
    std::vector<int> noPermission;
    std::vector<int> busy;
};
PortSurvey surveyPorts();

} // namespace kvtt
