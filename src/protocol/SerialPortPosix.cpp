#include "protocol/SerialPort.h"

#include "protocol/PortTable.h"

#include <asm/termbits.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace kvtt {
namespace {

using SteadyTime = std::chrono::steady_clock;

// Whole milliseconds left, rounded up, so that a time-out never ends before its deadline.
int msUntil(SteadyTime::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyTime::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 0x7FFFFFFF)) : 0;
}

std::uint32_t perByteMs(std::uint32_t baud)
{
    return (baud ? 14400u / baud : 0u) + 1u;
}

// A byte's time on the wire at the fewest bits a frame can have (start, 8 data, one stop).
std::chrono::nanoseconds wireByteTime(std::uint32_t baud)
{
    return std::chrono::nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(baud, 1));
}

// A head's rest of this many bytes or fewer is slept out whole, not waited for at its end.
constexpr std::size_t ShortRest = 3;

// Waits until the line is ready for `events`, a stop is requested or `timeoutMs` have passed,
// in one poll. The line's poll flags, or 0 on time-out or stop.
short waitForLine(int fd, short events, const StopSignal* stop, int timeoutMs)
{
    pollfd p[2] = {{fd, events, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
    // Without a stop descriptor, look at the flag every 20 ms.
    const bool stopPolled = p[1].fd >= 0;
    if (stop && !stopPolled)
        timeoutMs = std::min(timeoutMs, 20);
    const int r = ::poll(p, stopPolled ? 2 : 1, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : POLLERR;
    return p[0].revents;
}

// A serial-core port without a chip behind it (most of /dev/ttyS*) reports type 0: it is no
// port, whoever may open it.
bool noUartBehind(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path device = std::filesystem::canonical(path, ec);
    if (ec)
        return false;
    std::ifstream type("/sys/class/tty/" + device.filename().string() + "/type");
    int value = -1;
    return type >> value && value == 0;
}

} // namespace

bool SerialPort::failOpen(int fd, OpenProblem problem)
{
    lock_.release();
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    fd_ = -1;
    openProblem_ = problem;
    return false;
}

bool SerialPort::openDevice(const std::string& path, std::uint32_t baudRate, int stopBitCode)
{
    if (isOpen_)
        return true;
    openedPath_ = path;
    if (stopRequested())
        return failOpen(-1, OpenProblem::Stopped);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return failOpen(-1, e == EACCES || e == EPERM ? OpenProblem::NoPermission
                            : e == EBUSY              ? OpenProblem::InUse
                                                      : OpenProblem::NoDevice);
    }
    if (!isatty(fd))
        return failOpen(fd, OpenProblem::NotASerialLine);
    // No sharing between programs. flock keeps out every program that takes it (root too);
    // exclusive mode keeps out the others' opens (except root's); the lock file is what
    // terminal and modem programs look at before they open a port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failOpen(fd, OpenProblem::InUse);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return failOpen(fd, OpenProblem::InUse);
    if (!lock_.acquire(path))
        return failOpen(fd, lock_.heldBy() == PortLock::Unreadable ? OpenProblem::LockFileUnreadable
                                                                   : OpenProblem::LockedByProcess);
    fd_ = fd;
    if (!configure(baudRate, stopBitCode))
        return failOpen(fd, OpenProblem::LineSettings);
    ::ioctl(fd_, TCFLSH, TCIOFLUSH);
    isOpen_ = true;
    openProblem_ = OpenProblem::None;
    return true;
}

bool SerialPort::configure(std::uint32_t baudRate, int stopBitCode)
{
    struct termios2 tio {};
    if (::ioctl(fd_, TCGETS2, &tio) != 0)
        return false;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    if (stopBitCode != 0)
        tio.c_cflag |= CSTOPB; // termios knows one or two stop bits; 1.5 maps to two
    tio.c_ispeed = baudRate;
    tio.c_ospeed = baudRate;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd_, TCSETS2, &tio) != 0)
        return false;
    // RTS held asserted; a pseudo-terminal has no modem lines, which is no error.
    int rts = TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &rts);
    baudRate_ = baudRate;
    return true;
}

bool SerialPort::applyLineSettings(std::uint32_t baudRate, int stopBitCode)
{
    if (fd_ < 0)
        return false;
    if (!configure(baudRate, stopBitCode)) {
        failOpen(fd_, OpenProblem::LineSettings);
        return false;
    }
    isOpen_ = true;
    return true;
}

bool SerialPort::write(const std::uint8_t* data, std::size_t count)
{
    if (!isOpen_ || fd_ < 0 || stopRequested())
        return false;
    lastByteAt_ = {}; // what comes next answers this
    const auto deadline = SteadyTime::now() + std::chrono::milliseconds(perByteMs(baudRate_) * count + 20);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = msUntil(deadline);
        if (left == 0 || stopRequested())
            return false;
        if (waitForLine(fd_, POLLOUT, stop_, left) & (POLLERR | POLLNVAL))
            return false;
    }
    return true;
}

// Bytes come no faster than the line carries them. Once some have come and more are due, the
// read sleeps while all but the last of them cross the wire, takes what came in one call, and
// waits on the line only for the last one: a reply costs a few wake-ups, not one a byte. A read
// that starts while a reply is still coming in (its first bytes were just taken by the read
// before) goes straight to that sleep. A sleep lasts at most the interval time-out, so a reply
// that stops halfway ends the read at most one interval later than a byte-by-byte wait would
// (the gap is counted from when the last bytes were taken, never from before they came).
std::size_t SerialPort::read(std::uint8_t* buffer, std::size_t count)
{
    return readPaced(buffer, count, false);
}

std::size_t SerialPort::readHead(std::uint8_t* buffer, std::size_t count)
{
    return readPaced(buffer, count, true);
}

std::size_t SerialPort::readPaced(std::uint8_t* buffer, std::size_t count, bool head)
{
    if (!isOpen_ || fd_ < 0 || count == 0)
        return 0;
    const std::uint32_t d = perByteMs(baudRate_) - 1;
    auto now = SteadyTime::now();
    const auto total = now + std::chrono::milliseconds(1000 + count * (d + 1));
    const auto interval = std::chrono::milliseconds(d + 21);
    const auto byteTime = wireByteTime(baudRate_);
    auto gapEnd = total; // once bytes arrive: the end of the allowed gap after the last one
    // When the last byte came (this read's or, just now, the one before's): bytes follow it at
    // the line's pace.
    auto flowing = now - lastByteAt_ < interval ? std::optional(lastByteAt_) : std::nullopt;
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            now = SteadyTime::now();
            lastByteAt_ = now;
            flowing = now;
            gapEnd = std::min(total, now + interval);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break; // hang-up or a line error: nothing more will come
        }
        const std::size_t rest = count - got;
        if (rest == 0)
            break;
        if (flowing && rest > 1) {
            // All but the last byte; the short rest of a head all at once: the wait for its
            // last byte would cost a wake-up of its own, and the read of the rest catches up.
            const std::size_t due = head && rest <= ShortRest ? rest : rest - 1;
            const auto wake = std::min({*flowing + byteTime * static_cast<std::chrono::nanoseconds::rep>(due),
                                        *flowing + interval, gapEnd});
            flowing.reset(); // unless this sleep brings bytes, the next wait is on the line
            if (stop_ ? stop_->sleepUntil(wake, StopSignal::Wake::Loose) : (std::this_thread::sleep_until(wake), false))
                break;
            continue; // take what came meanwhile
        }
        flowing.reset();
        // Raw mode without a minimum count: 0 means nothing waiting, like EAGAIN.
        const int wait = msUntil(gapEnd);
        if (wait == 0 || stopRequested())
            break; // interval or total time-out
        const short revents = waitForLine(fd_, POLLIN, stop_, wait);
        if (revents & (POLLERR | POLLNVAL))
            break;
        if ((revents & POLLHUP) && !(revents & POLLIN))
            break; // the peer hung up
    }
    return got;
}

void SerialPort::discardInput()
{
    lastByteAt_ = {};
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TCFLSH, TCIFLUSH);
    // A pseudo-terminal may still hold bytes the flush did not reach: read them away.
    std::uint8_t sink[256];
    while (::read(fd_, sink, sizeof sink) > 0) {
    }
}

void SerialPort::close()
{
    if (fd_ >= 0) {
        // Exclusive mode belongs to the line, not to the descriptor: it would outlive this
        // close while anyone else keeps the line open.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    isOpen_ = false;
    lastByteAt_ = {};
    lock_.release();
}

pid_t SerialPort::lockHolder() const
{
    return lock_.heldBy();
}

std::string SerialPort::lockFile() const
{
    return PortLock::lockFileFor(openedPath_);
}

SerialPort::OpenProblem SerialPort::check(int comNumber)
{
    const std::string path = PortTable::devicePath(comNumber);
    if (path.empty())
        return OpenProblem::NoDevice;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (noUartBehind(path))
            return OpenProblem::NoDevice;
        return e == EACCES || e == EPERM ? OpenProblem::NoPermission
               : e == EBUSY              ? OpenProblem::InUse
                                         : OpenProblem::NoDevice;
    }
    OpenProblem problem = OpenProblem::None;
    if (!isatty(fd))
        problem = OpenProblem::NotASerialLine;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        problem = OpenProblem::InUse;
    else if (const pid_t holder = PortLock::holder(path); holder != 0)
        problem = holder == PortLock::Unreadable ? OpenProblem::LockFileUnreadable : OpenProblem::LockedByProcess;
    ::close(fd);
    return problem;
}

} // namespace kvtt
