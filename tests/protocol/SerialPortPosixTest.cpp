/*
 * Tests the POSIX SerialPort against pseudo-terminals: Pty's master end plays the board, and its
 * slave path is opened with openDevice. The tests cover read timing (the gap between bytes and the
 * total time-out), stop requests, hang-ups, line speed, discarding stale input and single
 * ownership. Ownership rests on TIOCEXCL and on lock files kept in a scratch folder named by
 * KVTT_LOCK_DIR. The lock-file cases use a process id known to have ended, and AsOrdinaryUser for
 * a lock file the user cannot read.
 */
#include "protocol/SerialPort.h"

#include "support/OrdinaryUser.h"
#include "support/ScratchDir.h"

#include <asm/termbits.h>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace kvtt;

namespace {

// A pseudo-terminal whose master end plays the board.
struct Pty {
    int master = -1;
    std::string slave;
    Pty()
    {
        // grantpt and unlockpt must succeed before the slave can be opened. ptsname_r then gives
        // its path.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        char name[128];
        ptsname_r(master, name, sizeof name);
        slave = name;
    }
    ~Pty() { close(master); }
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    void send(const std::string& bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    std::uint32_t lineSpeed() const
    {
        // TCGETS2 reports the speed as a plain number in c_ospeed, so rates without a standard
        // termios constant, such as 14400, can be compared directly.
        struct termios2 tio {};
        ioctl(master, TCGETS2, &tio);
        return tio.c_ospeed;
    }
};

long msSince(std::chrono::steady_clock::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

} // namespace

TEST(SerialPort, ReadReturnsWhatArrivedBeforeTheIntervalGap)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    pty.send("abc");
    std::uint8_t buffer[7];
    // The read ends at the gap after three bytes instead of waiting to fill all seven.
    EXPECT_EQ(port.read(buffer, 7), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
}

// A reply comes a byte at a time at the line's pace, or in pieces with gaps: the read takes
// every byte up to a gap longer than the interval time-out (d + 21 ms), and no fewer.
TEST(SerialPort, ReadTakesPacedBytesUntilAGapLongerThanTheInterval)
{
    struct Case {
        const char* what;
        std::uint32_t baud;
        std::vector<std::pair<std::string, int>> pieces; // bytes, then a pause in ms (-1: one byte time each)
        std::size_t expected;
    };
    // At 300 baud the interval is 14400 / 300 + 21 = 69 ms. A 10 ms pause keeps the read going and
    // all 7 bytes arrive, while a 250 ms pause ends it after 3. At 2400 baud the interval is 6 +
    // 21 = 27 ms, well above a byte time of about 4.2 ms.
    const Case cases[] = {
        {"a 24-byte reply at the line's pace", 2400, {{"abcdefghijklmnopqrstuvwx", -1}}, 24},
        {"a gap shorter than the interval (69 ms at 300 baud)", 300, {{"abc", 10}, {"defg", 0}}, 7},
        {"a gap longer than the interval ends the read", 300, {{"abc", 250}, {"defg", 0}}, 3},
    };
    for (const Case& c : cases) {
        Pty pty;
        SerialPort port;
        ASSERT_TRUE(port.openDevice(pty.slave, c.baud, 0));
        std::thread board([&] {
            auto due = std::chrono::steady_clock::now();
            // Ten bit times per byte, so 10,000,000 µs / baud. At 2400 baud that is 4166 µs.
            const auto byteTime = std::chrono::microseconds(10'000'000 / c.baud);
            for (const auto& [bytes, pause] : c.pieces) {
                if (pause >= 0) {
                    pty.send(bytes);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    continue;
                }
                for (char b : bytes) {
                    // Sleeping until a running deadline keeps small delays from adding up over the
                    // 24 bytes.
                    due += byteTime;
                    std::this_thread::sleep_until(due);
                    pty.send(std::string(1, b));
                }
            }
        });
        // The read asks for exactly the bytes that will be sent, so only a gap can make it return
        // fewer.
        std::string sent;
        for (const auto& piece : c.pieces)
            sent += piece.first;
        std::uint8_t buffer[32] = {};
        EXPECT_EQ(port.read(buffer, sent.size()), c.expected) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.expected), sent.substr(0, c.expected)) << c.what;
        // Joined after the read so the board's sends finish before pty and port are destroyed.
        board.join();
    }
}

TEST(SerialPort, AStopEndsAWaitingReadAndRefusesTheRest)
{
    Pty pty;
    StopSignal stop;
    SerialPort port;
    // The port watches this signal from here on. The stopper fires after 100 ms, while the read
    // below is still waiting.
    port.setStopSignal(&stop);
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    std::uint8_t buffer[7];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0u);
    const long took = msSince(t0);
    stopper.join();
    EXPECT_LT(took, 600); // not the 1014 ms of the time-out
    EXPECT_FALSE(port.write(buffer, 1));
    port.close();
    // After a stop, openDevice refuses and records Stopped as the reason.
    EXPECT_FALSE(port.openDevice(pty.slave, 9600, 0)); // a stopping program opens nothing
    EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::Stopped);
}

TEST(SerialPort, SilenceEndsTheReadAtTheTotalTimeOut)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    std::uint8_t buffer[7];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0u);
    const long took = msSince(t0);
    EXPECT_GE(took, 1014); // 1000 + 7 x (14400 / 9600 + 1)
    EXPECT_LT(took, 5000); // and it does end
}

TEST(SerialPort, OneProgramAtATime)
{
    Pty pty;
    SerialPort first, second;
    ASSERT_TRUE(first.openDevice(pty.slave, 9600, 0));
    // The first port holds the line, so the second open fails and leaves the port closed.
    EXPECT_FALSE(second.openDevice(pty.slave, 9600, 0));
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_TRUE(second.openDevice(pty.slave, 9600, 0));
}

TEST(SerialPort, OpenOnAnOpenPortChangesNothing)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    // Opening an already open port reports success but keeps its device and speed, as the 9600
    // below shows.
    EXPECT_TRUE(port.openDevice("/dev/does-not-exist", 115200, 2));
    EXPECT_EQ(pty.lineSpeed(), 9600u);
}

TEST(SerialPort, AnyBaudRateReachesTheLine)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 14400, 0));
    EXPECT_EQ(pty.lineSpeed(), 14400u);
    // applyLineSettings changes the speed of a port that is already open.
    ASSERT_TRUE(port.applyLineSettings(38400, 0));
    EXPECT_EQ(pty.lineSpeed(), 38400u);
}

TEST(SerialPort, ClosedPortNeitherReadsNorWrites)
{
    SerialPort port;
    std::uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(port.write(b, 4));
    EXPECT_EQ(port.read(b, 4), 0u);
    EXPECT_FALSE(port.open(300, 9600, 0)); // no such COM number
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, OpenDiscardsWhatWaitedOnTheLine)
{
    Pty pty;
    // Holding the slave open keeps the line's settings and queued input alive across the two
    // SerialPort lifetimes.
    int keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY); // keeps the line's state across opens
    {
        // The line is configured raw first, so the stale bytes sit in the input queue.
        SerialPort configure;
        ASSERT_TRUE(configure.openDevice(pty.slave, 9600, 0));
    }
    pty.send("stale");
    // The 20 ms give the bytes time to reach the slave's input queue. The open that follows must
    // throw them away, so only 'x' is read.
    usleep(20000);
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    pty.send("x");
    std::uint8_t buffer[8];
    const std::size_t n = port.read(buffer, 8);
    ::close(keep);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(SerialPort, WriteReachesTheLine)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    const std::uint8_t frame[] = {0xDD, 0xA5, 0x03, 0x00, 0xFF, 0xFD, 0x77};
    ASSERT_TRUE(port.write(frame, sizeof frame));
    std::uint8_t got[16];
    // Gives the written bytes time to reach the master before the single read.
    usleep(20000);
    ASSERT_EQ(::read(pty.master, got, sizeof got), 7);
    EXPECT_EQ(std::memcmp(got, frame, 7), 0);
}

namespace {

// Lock files go to a folder of the test's own.
struct LockFolder {
    kvtt::test::ScratchDir dir;
    LockFolder() { ::setenv("KVTT_LOCK_DIR", dir.path().c_str(), 1); }
    ~LockFolder() { ::unsetenv("KVTT_LOCK_DIR"); }
    // lockFileFor gives the lock path for a device inside the folder named by KVTT_LOCK_DIR.
    std::string lockFile(const Pty& pty) const { return PortLock::lockFileFor(pty.slave); }
};

// Forks a child that exits at once and reaps it, giving the pid of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(SerialPortExclusivity, HoldsExclusiveModeAndALockFileWhileOpen)
{
    LockFolder locks;
    Pty pty;
    // This second descriptor lets TIOCGEXCL be queried from outside the port while it is open.
    int keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY); // someone else keeps the line open
    {
        SerialPort port;
        ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
        int exclusive = 0;
        ASSERT_EQ(ioctl(keep, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        const std::string lock = locks.lockFile(pty);
        // The lock name is LCK.. followed by the device path after /dev/, with its slash turned
        // into an underscore: /dev/pts/5 gives LCK..pts_5.
        EXPECT_EQ(lock.substr(lock.rfind('/') + 1), "LCK..pts_" + pty.slave.substr(pty.slave.rfind('/') + 1));
        char expected[16];
        // Expected content: the pid right-aligned in ten characters, then a newline.
        std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
        EXPECT_EQ(kvtt::test::readWholeFile(lock), expected);

        port.close();
        ASSERT_EQ(ioctl(keep, TIOCGEXCL, &exclusive), 0);
        // Closing must both clear exclusive mode and delete the lock file.
        EXPECT_EQ(exclusive, 0) << "exclusive mode outlived the close";
        EXPECT_FALSE(std::filesystem::exists(lock));
    }
    ::close(keep);
}

TEST(SerialPortExclusivity, ALockFileOfARunningProcessIsHonouredAStaleOneIsNot)
{
    LockFolder locks;
    Pty pty;
    struct Case {
        const char* name;
        std::string content;
        bool opens;
    };
    char live[16], stale[16];
    // The parent process is alive for as long as the test runs, so its pid stands for a running
    // holder.
    std::snprintf(live, sizeof live, "%10d\n", static_cast<int>(getppid()));
    std::snprintf(stale, sizeof stale, "%10d\n", static_cast<int>(endedProcess()));
    // The same pid as four raw bytes, which must also be read as a live holder.
    const std::int32_t binaryPid = getppid();
    const Case cases[] = {
        {"running process", live, false},
        {"running process, binary form", std::string(reinterpret_cast<const char*>(&binaryPid), 4), false},
        {"ended process", stale, true},
        {"empty file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own content to the lock file before trying to open.
        kvtt::test::writeWholeFile(locks.lockFile(pty), c.content);
        SerialPort port;
        EXPECT_EQ(port.openDevice(pty.slave, 9600, 0), c.opens);
        if (!c.opens) {
            EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::LockedByProcess);
            EXPECT_EQ(port.lockHolder(), getppid());
            EXPECT_EQ(kvtt::test::readWholeFile(locks.lockFile(pty)), c.content) << "another's lock is left alone";
        }
        port.close();
        // Removes any lock left by the case so the next one starts from its own content.
        std::filesystem::remove(locks.lockFile(pty));
    }
}

TEST(SerialPortExclusivity, ALockFileThatCannotBeReadCountsAsHeld)
{
    LockFolder locks;
    Pty pty;
    ::chmod(pty.slave.c_str(), 0666); // the device itself is open to everyone
    // Another user's lock file this user may not read: nothing shows it stale.
    const std::string lock = locks.lockFile(pty);
    kvtt::test::writeWholeFile(lock, "      4242\n");
    ::chmod(lock.c_str(), 0);
    {
        // The identity switch lasts for this scope. Until it ends, the lock file's mode 0 keeps
        // its content from being read.
        const kvtt::test::AsOrdinaryUser user;
        ASSERT_TRUE(user.ok());
        SerialPort port;
        EXPECT_FALSE(port.openDevice(pty.slave, 9600, 0));
        // An unreadable lock file counts as held. The open fails with its own problem, and
        // lockFile() names the path.
        EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::LockFileUnreadable);
        EXPECT_EQ(port.lockFile(), lock);
    }
    ::chmod(lock.c_str(), 0644);
    EXPECT_EQ(kvtt::test::readWholeFile(lock), "      4242\n") << "the lock file is left alone";
}

TEST(SerialPort, AHangUpEndsTheReadInsteadOfItsTimeOut)
{
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.openDevice(pty.slave, 9600, 0));
    pty.send("ab");
    usleep(20000);
    ::close(pty.master); // the adapter is pulled
    // Set to -1 so the destructor does not close the master a second time.
    pty.master = -1;
    std::uint8_t buffer[7];
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t got = port.read(buffer, 7);
    EXPECT_LT(msSince(t0), 1014) << "the read waited for its time-out";
    // The two bytes sent before the hang-up may or may not still be read, so only an upper bound
    // is checked.
    EXPECT_LE(got, 2u);
}
