#include "PtyLine.h"

#include <asm/termbits.h>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kvtt::sim {
namespace {

using Time = std::chrono::steady_clock;

std::chrono::nanoseconds byteTime(std::uint32_t baud)
{
    return std::chrono::nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(baud, 1));
}

} // namespace

PtyLine::~PtyLine()
{
    // The link goes only while it is still ours: another program may have replaced it.
    if (!linkPath_.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(linkPath_, ec) && std::filesystem::read_symlink(linkPath_, ec) == slavePath_ &&
            !ec)
            std::filesystem::remove(linkPath_, ec);
    }
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
    if (master_ >= 0)
        ::close(master_);
}

bool PtyLine::open(const std::string& linkPath)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return false;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return false;
    slavePath_ = name;
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0)
        return false;
    // Raw from the start, so that nothing is echoed before the tool configures the line.
    struct termios2 tio {};
    if (::ioctl(slaveKeeper_, TCGETS2, &tio) == 0) {
        tio.c_iflag = 0;
        tio.c_oflag = 0;
        tio.c_lflag = 0;
        tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
        tio.c_ispeed = tio.c_ospeed = 9600;
        ::ioctl(slaveKeeper_, TCSETS2, &tio);
    }
    int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    if (!linkPath.empty()) {
        // An old link is replaced; anything else at the path (a file, a folder) is no link of a
        // board and stays.
        std::error_code ec;
        if (std::filesystem::is_symlink(linkPath, ec))
            std::filesystem::remove(linkPath, ec);
        std::filesystem::create_symlink(slavePath_, linkPath, ec);
        if (ec)
            return false;
        linkPath_ = linkPath;
    }
    return true;
}

std::uint32_t PtyLine::lineBaudRate() const
{
    // On the master, the mode requests reach the terminal's other side: this is what the
    // tool set.
    struct termios2 tio {};
    if (::ioctl(master_, TCGETS2, &tio) != 0 || tio.c_ospeed == 0)
        return 9600;
    return tio.c_ospeed;
}

void PtyLine::send(const Bytes& bytes, const Faults& faults, bool wireSpeed, Time::time_point start,
                   const StopSignal& stop)
{
    if (faults.lateMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.lateMs));
    std::size_t chunk = bytes.size();
    if (faults.pieceGapMs)
        chunk = 3;
    const auto perByte = byteTime(lineBaudRate());
    // Paced from the moment the reply may start (not from whenever this thread woke up), so
    // that a late wake-up does not delay every byte after it.
    auto due = faults.lateMs ? Time::now() : std::max(start, Time::now() - perByte);
    std::size_t sent = 0;
    std::size_t pieceIndex = 0;
    while (sent < bytes.size()) {
        std::size_t n = std::min(chunk, bytes.size() - sent);
        if (faults.pieceGapMs)
            n = std::min<std::size_t>(1 + pieceIndex % 3, bytes.size() - sent); // 1, 2, 3, 1, ...
        if (wireSpeed)
            n = 1;
        if (wireSpeed) {
            due += perByte;
            // The last byte ends the reply for the tool: it leaves at its time to the
            // microsecond, as a board's would (the others at the sleep's usual precision).
            if (sent + 1 == bytes.size())
                stop.sleepUntil(due, StopSignal::Wake::Punctual);
            else
                std::this_thread::sleep_until(due);
        }
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(master_, bytes.data() + sent + done, n - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
        sent += n;
        ++pieceIndex;
        if (faults.pieceGapMs && sent < bytes.size() && !wireSpeed)
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.pieceGapMs));
    }
}

void PtyLine::serve(Board& board, const Faults& faults, bool wireSpeed, const StopSignal& stop)
{
    Bytes input;
    Bytes output;
    Time::time_point lineFree = Time::now(); // when the last received byte has crossed the wire
    std::uint64_t received = 0;
    while (!stop.requested()) {
        // The line and the stop together; without the stop's descriptor, a look every 50 ms.
        pollfd p[2] = {{master_, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        const int r = ::poll(p, stop.fd() >= 0 ? 2 : 1, stop.fd() >= 0 ? -1 : 50);
        if (r <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // EIO while no one has the line open: wait and try again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (wireSpeed) {
            // The bytes left the tool now; they arrive one byte time each after the line is free.
            lineFree = std::max(lineFree, Time::now()) + byteTime(lineBaudRate()) * n;
        }
        received += static_cast<std::uint64_t>(n);
        if (killAfterBytes && received >= killAfterBytes)
            ::raise(SIGKILL);
        input.insert(input.end(), buffer, buffer + n);
        output.clear();
        board.consume(input, output, faults);
        if (afterInput)
            afterInput();
        if (output.empty())
            continue;
        if (wireSpeed)
            std::this_thread::sleep_until(lineFree);
        send(output, faults, wireSpeed, wireSpeed ? lineFree : Time::now(), stop);
    }
}

} // namespace kvtt::sim
