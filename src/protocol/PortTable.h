#pragma once
#include <string>
#include <vector>

namespace kvtt {

// Maps COM n (1..256) to a device path. The override folder ($KVTT_PORT_DIR, default
// $XDG_RUNTIME_DIR/kvttools/ports) holds links named COM<n>; otherwise the default table:
// COM1-32 /dev/ttyUSB0-31, COM33-64 /dev/ttyACM0-31, COM65-96 /dev/ttyS0-31,
// COM97-128 /dev/ttyAMA0-31. COM129..256 exist only through the override folder.
// On Windows a COM number is the port itself (\\.\COMn) and there is no override folder.
class PortTable {
public:
    static constexpr int MaxCom = 256;

    // Folder of COM<n> links; created by publish() when missing. Without $KVTT_PORT_DIR and
    // $XDG_RUNTIME_DIR it is "ports" in the user's private folder (see PrivateFolder.h), or
    // none (empty, `problem` saying why) when that folder is not safe to use.
    static std::string overrideFolder();
    static std::string overrideFolder(std::string& problem);
    // Device path for COM n, or empty when n has none. A link in the folder that belongs to
    // neither this user nor root is not followed.
    static std::string devicePath(int comNumber);
    // "COM<n>" for a device path, 0 when the path is in no table entry.
    static int comNumberOf(const std::string& devicePath);
    // Publishes `target` as COM n in the override folder (replacing an old link); false with
    // `problem` when there is no folder to publish in.
    static bool publish(int comNumber, const std::string& target, std::string* problem = nullptr);
    // Removes COM n's link if it still leads to `target`: a link another program published
    // since is left alone. True when it was removed.
    static bool unpublish(int comNumber, const std::string& target);

    // The COM numbers worth looking at for a list of ports, ascending. POSIX: every number
    // (the table's devices are looked at when opened). Windows: the ports the system reports
    // (its device names, its serial-port map and the devices of its Ports class).
    static std::vector<int> systemPorts();
    // What the user knows COM n by, besides its name (UTF-8). POSIX: its device (a link of the
    // override folder: the device it leads to). Windows: the friendly name the system gives
    // the port ("USB-SERIAL CH340" for "USB-SERIAL CH340 (COM3)"), or empty.
    static std::string description(int comNumber);
};

} // namespace kvtt
