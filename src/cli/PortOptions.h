#pragma once
#include "common/Language.h"
#include "protocol/SerialPort.h"

#include <CLI/CLI.hpp>
#include <string>

namespace kvtt::cli {

// --port COMn | --device PATH, --baud N, --stop-bits 1|2: where and how a command finds the
// board.
struct PortOptions {
    std::string port;
    std::string device;
    std::uint32_t baud = 9600;
    int stopBits = 1;

    void add(CLI::App* command);
    // The stop-bit code the port takes (0 one, 2 two).
    int stopBitCode() const { return stopBits == 2 ? TwoStopBits : OneStopBit; }
    // Points `serial` at the chosen device and returns the COM number to open (0 with a
    // device path). `name` is what messages call the port ("COM3 (/dev/ttyUSB2)").
    bool resolve(SerialPort& serial, int& comNumber, std::string& name, std::string& error) const;
};

// Why `serial` could not be opened, for a message after the port's name: "in use by another
// program", "in use: locked by process 1234 (/run/lock/LCK..ttyUSB0)", ...
std::string openFailureReason(const SerialPort& serial, Language language = Language::English);

} // namespace kvtt::cli
