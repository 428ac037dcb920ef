#pragma once
#include "common/Language.h"
#include "protocol/SerialPort.h"

#include <string>

namespace kvtt {

// Why a port could not be opened, kept from the worker that tried (the port itself is gone by
// the time the window says so): the problem, the port's name, and who holds it where the
// system can tell.
struct PortOpenFailure {
    SerialPort::OpenProblem problem = SerialPort::OpenProblem::None;
    std::string port;       // "COM3 (/dev/ttyUSB2)"
    long holderPid = 0;     // the process that holds the port, 0 when not known
    std::string holderName; // its program's name, empty when not known
    std::string lockFile;   // with a lock file: that file
    std::uint32_t baudRate = 0;

    bool failed() const { return problem != SerialPort::OpenProblem::None; }
};

// What `port`'s last open found (nothing when it opened). Looks up the holder of a port in
// use: the process of a lock file, or the process holding the device's lock.
PortOpenFailure portOpenFailure(const SerialPort& port, int comNumber);

// The paragraph the window shows below its "cannot open the port" message: which port, what
// went wrong, and what to do. Empty when nothing failed (or the program was closing).
std::string portOpenFailureText(const PortOpenFailure& failure, Language language);

// The process holding `device` open with a lock (flock) where the system tells it, and its
// program's name; false when it cannot be told.
bool findPortHolder(const std::string& device, long& pid, std::string& program);
// The program name of process `pid`; empty when it cannot be told.
std::string programOfProcess(long pid);

} // namespace kvtt
