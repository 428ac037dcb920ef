#pragma once
#include <cstddef>
#include <cstdint>

namespace kvtt {

// The transport seam: what the protocol code needs from a serial line. Implemented by
// SerialPort (termios) and by scripted in-memory ports in the tests.
class Port {
public:
    virtual ~Port() = default;
    // Opens COM `comNumber` (1 = COM1). On an open instance: succeeds without touching anything.
    virtual bool open(int comNumber, std::uint32_t baudRate, int stopBitCode) = 0;
    // Re-applies baud rate, 8 data bits, no parity and the stop bits on the open line.
    // Failure closes the device.
    virtual bool applyLineSettings(std::uint32_t baudRate, int stopBitCode) = 0;
    // True only when all `count` bytes were written.
    virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
    // Bytes received (0..count); fewer than asked is normal, 0 on error or silence.
    // Blocks at most 1000 + count * (d + 1) ms, d = 14400 / baud; returns early when the gap
    // between two bytes exceeds d + 21 ms (a port that takes bytes in batches may notice the
    // gap up to one such interval later).
    virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;
    // As read(), for the first bytes of a frame whose rest is read right after (a reply's
    // header): the port may notice the last of them a little later than read() would, where
    // that spares it a wake-up (the read of the rest catches up).
    virtual std::size_t readHead(std::uint8_t* buffer, std::size_t count) { return read(buffer, count); }
    // Drops every byte received and not yet read (a late reply, a stray byte, the tail of a
    // refused frame), so that the next read sees only what answers the next request.
    virtual void discardInput() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// Stop-bit codes as the line settings speak of them.
inline constexpr int OneStopBit = 0;
inline constexpr int OneAndHalfStopBits = 1;
inline constexpr int TwoStopBits = 2;

} // namespace kvtt
