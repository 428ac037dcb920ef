#pragma once
#include "protocol/SerialPort.h"

#include <CLI/CLI.hpp>
#include <string>

namespace kvtt::cli {

// --port COMn | --device PATH, --baud N: where a command finds the board.
struct PortOptions {
    std::string port;
    std::string device;
    std::uint32_t baud = 9600;

    void add(CLI::App* command);
    // Points `serial` at the chosen device and returns the COM number to open (0 with a
    // device path). `name` is what messages call the port ("COM3 (/dev/ttyUSB2)").
    bool resolve(SerialPort& serial, int& comNumber, std::string& name, std::string& error) const;
};

} // namespace kvtt::cli
