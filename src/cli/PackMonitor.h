#pragma once
#include "cli/PortOptions.h"
#include "protocol/SerialPort.h"

#include <memory>
#include <string>
#include <vector>

namespace kvtt::cli {

// One pack of --pack NAME=PORT, with its own serial port.
struct PackSetup {
    std::string name;
    std::unique_ptr<SerialPort> serial;
    int comNumber = 0;
    std::string portName; // "COM3 (/dev/ttyUSB2)", for messages
};

// Reads the --pack items (NAME=PORT, PORT a COM number such as COM3, or a device path) and
// points each pack's port at its device. False with `error` when an item is not NAME=PORT,
// a name cannot be used (see packNameProblem) or is given twice, or two packs name the same
// device.
// Names differing only in case are the same name (their log files may share a folder).
bool preparePacks(const std::vector<std::string>& items, std::vector<PackSetup>& packs, std::string& error);

// The --pack option's help.
inline constexpr const char* PackOptionHelp =
    "A pack of several read side by side: NAME=PORT, PORT a COM number (COM3) or a device path; give it once for "
    "each pack. NAME: letters, digits, '_' and '-', up to 32";

// The log of one pack of several: the pack's name before the extension ("pack.xls" with pack
// A: "pack-A.xls").
std::string packLogPath(const std::string& path, const std::string& pack);

struct PackMonitorOptions {
    std::vector<std::string> packs;
    std::uint32_t baud = 9600;
    int stopBitCode = 0;
    bool json = false;
    int intervalMs = 1000;
    int count = 0;
    std::string logPath;
    bool overwrite = false;
};

// kvtt monitor --pack ...: every pack on its own port and worker, a line per cycle and pack
// ("A  #3  ..."), each pack's log in a file of its own. The exit code as kvtt monitor's, the
// worst of the packs' last cycles.
int runPackMonitor(const PackMonitorOptions& options);

// The worst of two exit codes of monitoring: a failed log, then a port that did not open, no
// answer, a partial reading, success.
int worseExitCode(int a, int b);

} // namespace kvtt::cli
