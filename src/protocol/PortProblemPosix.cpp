#include "protocol/PortProblem.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kvtt {

bool findPortHolder(const std::string& device, long& pid, std::string& program)
{
    // The kernel lists every lock with the device and inode it is on ("1: FLOCK ADVISORY WRITE
    // 1234 00:05:87 0 EOF"); a serial program's flock on the device shows its process.
    struct stat node {};
    if (device.empty() || ::stat(device.c_str(), &node) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long holder = 0;
        if (!(fields >> number >> kind))
            continue;
        if (kind == "->") // a waiting lock: "2: -> FLOCK ..."
            continue;
        if (!(fields >> mode >> access >> holder >> where))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3)
            continue;
        if (inode == node.st_ino && major == ::major(node.st_dev) && minor == ::minor(node.st_dev) && holder > 0) {
            pid = holder;
            program = programOfProcess(holder);
            return true;
        }
    }
    return false;
}

std::string programOfProcess(long pid)
{
    if (pid <= 0)
        return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace kvtt
