#include "protocol/SerialPort.h"

#include "protocol/PortTable.h"

#include <windows.h>

#include <cctype>

namespace kvtt {
namespace {

// Driver queue sizes asked for at open.
constexpr DWORD InputQueueSize = 4096;
constexpr DWORD OutputQueueSize = 4096;

DWORD byteTimeMs(std::uint32_t baud)
{
    return baud ? 14400u / baud : 0u; // d
}

HANDLE asHandle(void* h)
{
    return static_cast<HANDLE>(h);
}

// The driver ends every read and write by itself through these time-outs: a read when the
// gap after a byte exceeds d + 21 ms or when (d + 1) ms a byte + 1000 ms have passed, a write
// after (d + 1) ms a byte + 20 ms.
bool setTimeouts(HANDLE h, std::uint32_t baud)
{
    const DWORD d = byteTimeMs(baud);
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = d + 21;
    t.ReadTotalTimeoutMultiplier = d + 1;
    t.ReadTotalTimeoutConstant = 1000;
    t.WriteTotalTimeoutMultiplier = d + 1;
    t.WriteTotalTimeoutConstant = 20;
    return SetCommTimeouts(h, &t) != 0;
}

// The board's line: the baud rate, 8 data bits, no parity, the stop bits; binary, no flow
// control of any kind, RTS held on. DTR keeps what the driver reported. Two stop bits are
// asked for with either code other than one (1.5 stop bits do not exist with 8 data bits).
void shapeLine(DCB& dcb, std::uint32_t baud, int stopBitCode)
{
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = stopBitCode == OneStopBit ? ONESTOPBIT : TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
}

// The line's settings as the driver reports them. A driver that cannot report them (Wine, on
// a line another program left at a rate it has no name for) gets the whole set from us, with
// DTR on as on a freshly opened port.
DCB currentLine(HANDLE h)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
        dcb = DCB{};
        dcb.DCBlength = sizeof dcb;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
    }
    return dcb;
}

// "COM12" is reached as "\\.\COM12" (the plain name works for COM1 to COM9 only).
std::string deviceName(const std::string& path)
{
    const bool plainCom = path.size() > 3 && std::toupper(static_cast<unsigned char>(path[0])) == 'C' &&
                          std::toupper(static_cast<unsigned char>(path[1])) == 'O' &&
                          std::toupper(static_cast<unsigned char>(path[2])) == 'M' &&
                          path.find_first_not_of("0123456789", 3) == std::string::npos;
    return plainCom ? "\\\\.\\" + path : path;
}

HANDLE openExclusive(const std::string& name)
{
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
}

// Why CreateFile refused a port. Windows says "access denied" for a port another program has
// open; it has no separate answer for a user who may not open it.
SerialPort::OpenProblem problemOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return SerialPort::OpenProblem::InUse;
    default: return SerialPort::OpenProblem::NoDevice;
    }
}

// A name that opens but is no communications device (a file, NUL) is no serial line.
bool isSerialLine(HANDLE h)
{
    COMMPROP properties{};
    return GetFileType(h) == FILE_TYPE_CHAR && GetCommProperties(h, &properties);
}

} // namespace

bool SerialPort::failOpen(OpenProblem problem)
{
    close();
    openProblem_ = problem;
    return false;
}

bool SerialPort::openDevice(const std::string& path, std::uint32_t baudRate, int stopBitCode)
{
    if (isOpen_)
        return true;
    openedPath_ = path;
    if (stopRequested())
        return failOpen(OpenProblem::Stopped);
    // No sharing: a port another program holds is refused here.
    const HANDLE h = openExclusive(deviceName(path));
    if (h == INVALID_HANDLE_VALUE)
        return failOpen(problemOf(GetLastError()));
    handle_ = h;
    if (!isSerialLine(h))
        return failOpen(OpenProblem::NotASerialLine);
    readEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const bool queues = SetupComm(h, InputQueueSize, OutputQueueSize) != 0;
    const bool timeouts = setTimeouts(h, baudRate);
    DCB dcb = currentLine(h);
    shapeLine(dcb, baudRate, stopBitCode);
    SetCommMask(h, EV_TXEMPTY);
    SetCommMask(h, EV_RXCHAR | EV_TXEMPTY | EV_CTS);
    PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
    const bool written = SetCommState(h, &dcb) != 0;
    if (!readEvent_ || !writeEvent_ || !queues || !timeouts || !written)
        return failOpen(OpenProblem::LineSettings);
    baudRate_ = baudRate;
    isOpen_ = true;
    openProblem_ = OpenProblem::None;
    return true;
}

bool SerialPort::configure(std::uint32_t baudRate, int stopBitCode)
{
    DCB dcb = currentLine(asHandle(handle_));
    shapeLine(dcb, baudRate, stopBitCode);
    // The time-outs follow the new rate, as they do for a port opened at it.
    if (!SetCommState(asHandle(handle_), &dcb) || !setTimeouts(asHandle(handle_), baudRate))
        return false;
    baudRate_ = baudRate;
    return true;
}

bool SerialPort::applyLineSettings(std::uint32_t baudRate, int stopBitCode)
{
    if (!handle_)
        return false;
    if (!configure(baudRate, stopBitCode))
        return failOpen(OpenProblem::LineSettings);
    isOpen_ = true;
    return true;
}

namespace {

// Waits for an overlapped operation and for the stop request together. On a stop request, or
// when the driver has not ended it long after its own time-out (`limitMs`), the operation is
// cancelled; either way it has ended on return, so the caller's buffer is no longer in use.
// The bytes moved, or nothing when the operation failed.
bool finishOverlapped(HANDLE h, OVERLAPPED& ov, DWORD limitMs, const StopSignal* stop, DWORD& moved)
{
    HANDLE waits[2] = {ov.hEvent, stop ? static_cast<HANDLE>(stop->event()) : nullptr};
    const DWORD count = waits[1] ? 2 : 1;
    if (WaitForMultipleObjects(count, waits, FALSE, limitMs) != WAIT_OBJECT_0)
        CancelIoEx(h, &ov);
    moved = 0;
    return GetOverlappedResult(h, &ov, &moved, TRUE) != 0;
}

} // namespace

bool SerialPort::write(const std::uint8_t* data, std::size_t count)
{
    if (!isOpen_ || !handle_ || stopRequested())
        return false;
    if (count == 0)
        return true;
    const HANDLE h = asHandle(handle_);
    OVERLAPPED ov{};
    ov.hEvent = asHandle(writeEvent_);
    ResetEvent(ov.hEvent);
    DWORD written = 0;
    const auto n = static_cast<DWORD>(count);
    if (WriteFile(h, data, n, &written, &ov))
        return written == n;
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    const DWORD limit = (byteTimeMs(baudRate_) + 1) * n + 20 + 1000;
    return finishOverlapped(h, ov, limit, stop_, written) && written == n;
}

std::size_t SerialPort::read(std::uint8_t* buffer, std::size_t count)
{
    if (!isOpen_ || !handle_ || count == 0)
        return 0;
    const HANDLE h = asHandle(handle_);
    OVERLAPPED ov{};
    ov.hEvent = asHandle(readEvent_);
    ResetEvent(ov.hEvent);
    DWORD got = 0;
    const auto n = static_cast<DWORD>(count);
    if (ReadFile(h, buffer, n, &got, &ov))
        return got;
    if (GetLastError() != ERROR_IO_PENDING)
        return 0;
    const DWORD limit = (byteTimeMs(baudRate_) + 1) * n + 1000 + 1000;
    // A cancelled or failed read still reports what it had received.
    finishOverlapped(h, ov, limit, stop_, got);
    return got;
}

void SerialPort::discardInput()
{
    if (handle_)
        PurgeComm(asHandle(handle_), PURGE_RXCLEAR);
}

void SerialPort::close()
{
    if (readEvent_)
        CloseHandle(asHandle(readEvent_));
    if (writeEvent_)
        CloseHandle(asHandle(writeEvent_));
    if (handle_)
        CloseHandle(asHandle(handle_));
    readEvent_ = writeEvent_ = handle_ = nullptr;
    isOpen_ = false;
}

// Windows has no lock files: the driver's refusal is the lock.
pid_t SerialPort::lockHolder() const
{
    return 0;
}

std::string SerialPort::lockFile() const
{
    return {};
}

SerialPort::OpenProblem SerialPort::check(int comNumber)
{
    const std::string path = PortTable::devicePath(comNumber);
    if (path.empty())
        return OpenProblem::NoDevice;
    const HANDLE h = openExclusive(deviceName(path));
    if (h == INVALID_HANDLE_VALUE)
        return problemOf(GetLastError());
    const bool serial = isSerialLine(h);
    CloseHandle(h);
    return serial ? OpenProblem::None : OpenProblem::NotASerialLine;
}

} // namespace kvtt
