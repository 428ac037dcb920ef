#pragma once
#include "common/Tri.h"
#include "protocol/SerialPort.h"

#include <string>

namespace kvtt {

// What a user who may not open a serial device is told: which port, and how to get access.
// On Linux the serial devices belong to the group dialout; a user joins it once, and the
// membership counts from the next login.
inline constexpr Tri NoPermissionToOpen{"没有权限打开串口 %1。", "沒有權限打開串口 %1。", "No permission to open %1."};
inline constexpr Tri DialoutFix{"解决方法: sudo usermod -aG dialout $USER, 然后重新登录。",
                                "解決方法：sudo usermod -aG dialout $USER，然後重新登錄。",
                                "Fix: sudo usermod -aG dialout $USER, then log in again."};

// "COM3 (/dev/ttyUSB2)"; the device alone when it has no COM number (0), the COM number
// alone when the device is not known. A device that is a link (a port folder's COM<n>) is
// shown as the device it leads to.
std::string portDisplayName(int comNumber, const std::string& device);

// "No permission to open COM3 (/dev/ttyUSB2). Fix: sudo usermod -aG dialout $USER, then log
// in again." (the Chinese sentences without the blank between them).
std::string noPermissionMessage(const std::string& portName, Language language);

// The name for that message ("COM3 (/dev/ttyUSB2)") when `port`'s last open failed for lack
// of permission; empty after any other outcome. Workers keep it for the message the window
// shows after the port is gone.
std::string deniedPortName(const SerialPort& port, int comNumber);

} // namespace kvtt
