/*
 * Turns a command's port options into a serial device to open, and a failed open into words for a
 * message. add registers the options with their range checks. resolve reads them back after
 * parsing and points the SerialPort at a device path or a COM number. openFailureReason reads the
 * SerialPort's open problem after a failed open and gives it in the chosen language.
 */
#include "cli/PortOptions.h"

#include "cli/OptionChecks.h"

#include "common/Tri.h"
#include "protocol/PortPermission.h"
#include "protocol/PortTable.h"

#include <cctype>

namespace kvtt::cli {

void PortOptions::add(CLI::App* command)
{
    auto* portOpt = command->add_option("--port,-p", port, "COM port, e.g. COM3 (see 'kvtt ports')");
    auto* deviceOpt = command->add_option("--device,-d", device, "Serial device path, e.g. /dev/ttyUSB0");
    // CLI11 then refuses --port and --device together while parsing.
    portOpt->excludes(deviceOpt);
    command->add_option("--baud,-b", baud, "Baud rate")->capture_default_str()->check(wholeNumber(50, 4000000));
    command->add_option("--stop-bits", stopBits, "Stop bits on the line: 1 or 2")
        ->capture_default_str()
        ->check(wholeNumber(1, 2));
}

std::string openFailureReason(const SerialPort& serial, Language language)
{
    static constexpr Tri NoDevice{"没有此设备", "沒有此設備", "no such device"};
    // The English text ends with a space because DialoutFix is appended to it.
    static constexpr Tri NoPermission{"没有权限。", "沒有權限。", "no permission. "};
    static constexpr Tri InUse{"被其他程序占用", "被其他程序佔用", "in use by another program"};
    static constexpr Tri Locked{"被占用：进程%1已锁定（%2）", "被佔用：進程%1已鎖定（%2）", "in use: locked by process %1 (%2)"};
    static constexpr Tri LockUnreadable{
        "被占用：无法读取锁文件%1，因此不能确定它已失效。如果没有其他程序在使用此串口，请删除它（sudo rm %1）",
        "被佔用：無法讀取鎖文件%1，因此不能確定它已失效。如果沒有其他程序在使用此串口，請刪除它（sudo rm %1）",
        "in use: its lock file %1 cannot be read, so it cannot be told stale. If no other program uses the port, "
        "remove it (sudo rm %1)"};
    static constexpr Tri NotSerial{"不是串口", "不是串口", "not a serial line"};
    static constexpr Tri Settings{"串口参数被拒绝", "串口參數被拒絕", "the line settings were refused"};
    static constexpr Tri Stopped{"已停止", "已停止", "stopped"};
    using P = SerialPort::OpenProblem;
    switch (serial.openProblem()) {
    case P::None: return "";
    case P::NoDevice: return NoDevice.text(language);
    case P::NoPermission: return std::string(NoPermission.text(language)) + DialoutFix.text(language);
    case P::InUse: return InUse.text(language);
    // The lock holder's process number fills %1 and the lock file's path fills %2.
    case P::LockedByProcess: return fillText(Locked, language, std::to_string(serial.lockHolder()), serial.lockFile());
    case P::LockFileUnreadable: return fillText(LockUnreadable, language, serial.lockFile());
    case P::NotASerialLine: return NotSerial.text(language);
    case P::LineSettings: return Settings.text(language);
    case P::Stopped: return Stopped.text(language);
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

bool PortOptions::resolve(SerialPort& serial, int& comNumber, std::string& name, std::string& error) const
{
    // A device path takes precedence and is used as given; its COM number is whatever
    // PortTable::comNumberOf makes of the path.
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
    // A leading COM in any case is stripped only when more follows, so "com12" gives "12", a bare
    // "12" is kept as is, and "COM" alone stays letters and fails.
    if (digits.size() > 3 && (digits[0] == 'C' || digits[0] == 'c') && (digits[1] == 'O' || digits[1] == 'o') &&
        (digits[2] == 'M' || digits[2] == 'm'))
        digits = digits.substr(3);
    int n = 0;
    // At most three digits, so stoi cannot overflow; "COM0" and numbers above PortTable::MaxCom
    // are refused below.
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
    // When PortTable gives COM3 the path /dev/ttyUSB2, the name is "COM3 (/dev/ttyUSB2)"; with no
    // path it is just "COM3".
    name = "COM" + std::to_string(n) + (path.empty() ? "" : " (" + path + ")");
    return true;
}

} // namespace kvtt::cli
