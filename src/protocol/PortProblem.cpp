/*
 * Turns a serial port's failed open into a message for the user, in the three languages of the Tri
 * texts. portOpenFailure runs while the port object still exists: it copies the problem, a display
 * name from portDisplayName and the baud rate, and for a locked or busy port asks the platform's
 * holder lookups for the process and its program. portOpenFailureText runs later, picks a template
 * by problem and fills its placeholders with fillText; a permission failure goes to
 * noPermissionMessage instead.
 */
#include "protocol/PortProblem.h"

#include "common/Tri.h"
#include "protocol/PortPermission.h"

namespace kvtt {
namespace {

// %1 the port; what to do follows what went wrong. "CommPort" is the main window's button.
constexpr Tri NotThere{"%1 不存在：USB转串口适配器没有插上，或已被拔出。请插上适配器后重试，或在“通讯口设置”中选择另一个串口。",
                       "%1 不存在：USB轉串口適配器沒有插上，或已被拔出。請插上適配器後重試，或在「通訊口設定」中選擇另一個串口。",
                       "%1 is not there: the USB-to-UART adapter is not plugged in, or was pulled out. Plug it in and try "
                       "again, or choose another port with CommPort."};
// Used when the holder process or its program name is not known; InUseBy needs both.
constexpr Tri InUse{"%1 正被其他程序占用。请关闭该程序后重试，或在“通讯口设置”中选择另一个串口。",
                    "%1 正被其他程序佔用。請關閉該程序後重試，或在「通訊口設定」中選擇另一個串口。",
                    "%1 is in use by another program. Close that program and try again, or choose another port with "
                    "CommPort."};
// %2 the program, %3 its process number.
constexpr Tri InUseBy{"%1 正被程序 %2（进程 %3）占用。请关闭该程序后重试，或在“通讯口设置”中选择另一个串口。",
                      "%1 正被程序 %2（進程 %3）佔用。請關閉該程序後重試，或在「通訊口設定」中選擇另一個串口。",
                      "%1 is in use by %2 (process %3). Close that program and try again, or choose another port with "
                      "CommPort."};
// %2 the process number, %3 the lock file.
constexpr Tri LockedBy{"%1 被进程 %2 锁定（锁文件 %3）。请关闭该程序后重试，或在“通讯口设置”中选择另一个串口。",
                       "%1 被進程 %2 鎖定（鎖文件 %3）。請關閉該程序後重試，或在「通訊口設定」中選擇另一個串口。",
                       "%1 is locked by process %2 (lock file %3). Close that program and try again, or choose another "
                       "port with CommPort."};
// The program name is the fourth argument, so %2 and %3 mean the same as in LockedBy.
constexpr Tri LockedByNamed{"%1 被程序 %4（进程 %2）锁定（锁文件 %3）。请关闭该程序后重试，或在“通讯口设置”中选择另一个串口。",
                            "%1 被程序 %4（進程 %2）鎖定（鎖文件 %3）。請關閉該程序後重試，或在「通訊口設定」中選擇另一個串口。",
                            "%1 is locked by %4 (process %2, lock file %3). Close that program and try again, or choose "
                            "another port with CommPort."};
constexpr Tri NotSerial{"%1 不是串口。请在“通讯口设置”中选择另一个串口。",
                        "%1 不是串口。請在「通訊口設定」中選擇另一個串口。",
                        "%1 is not a serial line. Choose another port with CommPort."};
// %2 the baud rate.
constexpr Tri Settings{"%1 不接受所设的串口参数（波特率 %2）。请在“通讯口设置”中选择另一个波特率。",
                       "%1 不接受所設的串口參數（波特率 %2）。請在「通訊口設定」中選擇另一個波特率。",
                       "%1 refused the line settings (%2 baud). Choose another baud rate with CommPort."};

} // namespace

PortOpenFailure portOpenFailure(const SerialPort& port, int comNumber)
{
    PortOpenFailure f;
    f.problem = port.openProblem();
    // A successful open returns here with every other field at its default, so no name or holder
    // lookup is done.
    if (!f.failed())
        return f;
    // The name is built now because the port object is gone by the time the text is made.
    f.port = portDisplayName(comNumber, port.openedPath());
    f.baudRate = port.baudRate();
    switch (f.problem) {
    case SerialPort::OpenProblem::LockedByProcess:
        // The process comes from the device's lock file; its program name is looked up separately
        // and may stay empty.
        f.holderPid = static_cast<long>(port.lockHolder());
        f.lockFile = port.lockFile();
        f.holderName = programOfProcess(f.holderPid);
        break;
    case SerialPort::OpenProblem::InUse:
        // On Windows findPortHolder leaves the pid at 0 and the name empty, so the plain InUse
        // text follows.
        findPortHolder(port.openedPath(), f.holderPid, f.holderName);
        break;
    default: break;
    }
    return f;
}

std::string portOpenFailureText(const PortOpenFailure& f, Language language)
{
    using P = SerialPort::OpenProblem;
    switch (f.problem) {
    case P::None:
    // Stopped means the program is closing, so nothing is shown.
    case P::Stopped: return {};
    case P::NoDevice: return fillText(NotThere, language, f.port);
    case P::NoPermission: return noPermissionMessage(f.port, language);
    case P::InUse:
        // On POSIX the pid can be found while the program name stays empty (its comm file
        // unreadable); both are needed for InUseBy.
        if (f.holderPid > 0 && !f.holderName.empty())
            return fillText(InUseBy, language, f.port, f.holderName, std::to_string(f.holderPid));
        return fillText(InUse, language, f.port);
    case P::LockedByProcess:
        if (!f.holderName.empty())
            return fillText(LockedByNamed, language, f.port, std::to_string(f.holderPid), f.lockFile, f.holderName);
        return fillText(LockedBy, language, f.port, std::to_string(f.holderPid), f.lockFile);
    case P::NotASerialLine: return fillText(NotSerial, language, f.port);
    // For example 115200 baud gives "COM3 (/dev/ttyUSB2) refused the line settings (115200 baud)."
    case P::LineSettings: return fillText(Settings, language, f.port, std::to_string(f.baudRate));
    }
    return {};
}

} // namespace kvtt
