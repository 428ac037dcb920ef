// Why a port would not open, as the window says it: which port, what went wrong (and who holds
// it, where the system tells), what to do.
#include "protocol/PortProblem.h"
#include "protocol/PortTable.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace kvtt;

namespace {

// Reads the kernel's name for this process, the same name findPortHolder is expected to report.
// getline drops the trailing newline.
std::string ownProgram()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(PortProblem, APortAnotherProgramHoldsNamesThatProgram)
{
    int master = -1, slave = -1;
    char name[256] = {};
    // openpty writes the slave's device path into name. That path is the device every check below
    // works on.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Another program's way of holding a line: a lock on the device (this process plays it).
    ASSERT_EQ(::flock(slave, LOCK_EX | LOCK_NB), 0);

    // Output parameters, filled by findPortHolder only when it finds a holder.
    long pid = 0;
    std::string program;
    // The flock above is taken by this very process, so the holder found must be this pid with
    // this program name.
    ASSERT_TRUE(findPortHolder(name, pid, program));
    EXPECT_EQ(pid, static_cast<long>(::getpid()));
    EXPECT_EQ(program, ownProgram());

    // The port itself refuses, and the failure names the holder.
    SerialPort port;
    // The explicit path replaces the table lookup, so open(3, …) tries the pty. The COM3 label in
    // the text comes from the 3 passed to portOpenFailure.
    port.setDevicePath(name);
    // The open is refused because the slave is flock-ed. portOpenFailure then turns that refusal
    // into InUse with the holder's details.
    ASSERT_FALSE(port.open(3, 9600, OneStopBit));
    const PortOpenFailure failure = portOpenFailure(port, 3);
    ASSERT_EQ(failure.problem, SerialPort::OpenProblem::InUse);
    EXPECT_EQ(portOpenFailureText(failure, Language::English),
              "COM3 (" + std::string(name) + ") is in use by " + ownProgram() + " (process " +
                  std::to_string(::getpid()) + "). Close that program and try again, or choose another port with "
                                               "CommPort.");

    // Unlocked, nobody holds it.
    ::flock(slave, LOCK_UN);
    // With the lock released, the lookup reports no holder.
    EXPECT_FALSE(findPortHolder(name, pid, program));
    ::close(slave);
    ::close(master);
}

TEST(PortProblem, EachProblemSaysWhatWentWrongAndWhatToDo)
{
    using P = SerialPort::OpenProblem;
    // One failure, the language to describe it in, and the exact text expected.
    struct Case {
        PortOpenFailure failure;
        Language language;
        const char* text;
    };
    // The failures are built by position: problem and label, then pid, program name, lock file and
    // baud as each case needs them. The LockedByProcess pair shows that an empty program name
    // leaves the name out of the text. Stopped and None produce no text at all.
    const Case cases[] = {
        {{P::NoDevice, "COM3 (/dev/ttyUSB2)"}, Language::SimplifiedChinese,
         "COM3 (/dev/ttyUSB2) 不存在：USB转串口适配器没有插上，或已被拔出。请插上适配器后重试，或在“通讯口设置”中选择另一个串口。"},
        {{P::InUse, "COM3 (/dev/ttyUSB2)"}, Language::English,
         "COM3 (/dev/ttyUSB2) is in use by another program. Close that program and try again, or choose another port "
         "with CommPort."},
        {{P::LockedByProcess, "COM3 (/dev/ttyUSB2)", 4321, "minicom", "/run/lock/LCK..ttyUSB2"},
         Language::TraditionalChinese,
         "COM3 (/dev/ttyUSB2) 被程序 minicom（進程 4321）鎖定（鎖文件 /run/lock/LCK..ttyUSB2）。請關閉該程序後重試，或在「通訊口設定」中選擇另一個串口。"},
        {{P::LockedByProcess, "COM3 (/dev/ttyUSB2)", 4321, "", "/run/lock/LCK..ttyUSB2"}, Language::English,
         "COM3 (/dev/ttyUSB2) is locked by process 4321 (lock file /run/lock/LCK..ttyUSB2). Close that program and "
         "try again, or choose another port with CommPort."},
        {{P::NoPermission, "COM3 (/dev/ttyUSB2)"}, Language::English,
         "No permission to open COM3 (/dev/ttyUSB2). Fix: sudo usermod -aG dialout $USER, then log in again."},
        {{P::NotASerialLine, "/dev/null"}, Language::English,
         "/dev/null is not a serial line. Choose another port with CommPort."},
        {{P::LineSettings, "COM3 (/dev/ttyUSB2)", 0, "", "", 14400}, Language::English,
         "COM3 (/dev/ttyUSB2) refused the line settings (14400 baud). Choose another baud rate with CommPort."},
        {{P::Stopped, "COM3"}, Language::English, ""},
        {{P::None, "COM3"}, Language::English, ""},
    };
    // Streaming the problem as a number shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(portOpenFailureText(c.failure, c.language), c.text) << static_cast<int>(c.failure.problem);
}

} // namespace
