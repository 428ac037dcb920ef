#pragma once
#include "common/StopSignal.h"
#include "protocol/Port.h"
#ifndef _WIN32
#include "protocol/PortLock.h"
#endif

#include <chrono>
#include <string>
#include <sys/types.h>

namespace kvtt {

// A serial line: raw, 8 data bits, no parity, RTS held on, any baud rate. Time-outs follow
// from the baud rate: d = 14400 / baud, interval d + 21 ms, total (d + 1) ms a byte + 1000 ms;
// writes (d + 1) ms a byte + 20 ms.
//
// No sharing. On POSIX (termios) open() refuses a device that another open descriptor has
// locked (flock, as this program and many others do), that another program holds in exclusive
// mode (TIOCEXCL; root is not kept out by it), or whose lock file names a running process
// (PortLock); while open, the port holds all three: flock, exclusive mode and its own lock
// file, removed again by close(). On Windows the port is opened for nobody else to share: the
// driver refuses it while another program has it.
class SerialPort final : public Port {
public:
    SerialPort() = default;
    ~SerialPort() override;
    // Copies carry the settings of a closed port, never an open descriptor.
    SerialPort(const SerialPort& other);
    SerialPort& operator=(const SerialPort& other);

    // When set, open() uses this device instead of the COM number's table entry.
    void setDevicePath(std::string path) { devicePath_ = std::move(path); }
    const std::string& devicePathOverride() const { return devicePath_; }

    // When set, a request to stop ends reads and writes at once and refuses to open: the
    // program is closing. Copies carry it.
    void setStopSignal(const StopSignal* stop) { stop_ = stop; }

    bool open(int comNumber, std::uint32_t baudRate, int stopBitCode) override;
    bool openDevice(const std::string& path, std::uint32_t baudRate, int stopBitCode);
    bool applyLineSettings(std::uint32_t baudRate, int stopBitCode) override;
    bool write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;
#ifndef _WIN32
    std::size_t readHead(std::uint8_t* buffer, std::size_t count) override;
#endif
    void discardInput() override;
    void close() override;
    bool isOpen() const override { return isOpen_; }

    // Why an open failed. Windows cannot tell a port another program holds from one this user
    // may not open (both are "access denied"): there it is InUse, and LockedByProcess (lock
    // files) does not occur.
    // LockFileUnreadable: the device's lock file is there but this user may not read it, so it
    // cannot be told stale and counts as held.
    enum class OpenProblem {
        None,
        NoDevice,
        NoPermission,
        InUse,
        LockedByProcess,
        LockFileUnreadable,
        NotASerialLine,
        LineSettings,
        Stopped
    };
    OpenProblem openProblem() const { return openProblem_; }
    // With LockedByProcess: the process named in the device's lock file, and that file (also
    // with LockFileUnreadable).
    pid_t lockHolder() const;
    std::string lockFile() const;

    // Whether COM n can be opened exclusively at this moment (opened and closed again, its line
    // settings untouched), and if not, why.
    static OpenProblem check(int comNumber);
    static bool probe(int comNumber) { return check(comNumber) == OpenProblem::None; }
    // The last open's device path (the COM number's entry or the override).
    const std::string& openedPath() const { return openedPath_; }

    std::uint32_t baudRate() const { return baudRate_; }

private:
    bool configure(std::uint32_t baudRate, int stopBitCode);
    bool stopRequested() const { return stop_ && stop_->requested(); }

    bool isOpen_ = false;
    std::uint32_t baudRate_ = 9600;
    std::string devicePath_;
    const StopSignal* stop_ = nullptr;
    OpenProblem openProblem_ = OpenProblem::None;
    std::string openedPath_;
#ifdef _WIN32
    // Windows (SerialPortWin32.cpp): the device handle and the events of the overlapped reads
    // and writes.
    bool failOpen(OpenProblem problem);
    void* handle_ = nullptr;
    void* readEvent_ = nullptr;
    void* writeEvent_ = nullptr;
#else
    // POSIX (SerialPortPosix.cpp): the descriptor and the device's lock file, and when the
    // last byte was read (a reply may still be coming in).
    bool failOpen(int fd, OpenProblem problem);
    std::size_t readPaced(std::uint8_t* buffer, std::size_t count, bool head);
    int fd_ = -1;
    PortLock lock_;
    std::chrono::steady_clock::time_point lastByteAt_{};
#endif
};

} // namespace kvtt
