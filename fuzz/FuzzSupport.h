#pragma once
// What the harnesses share: a failed property check, and a serial line on a fake clock whose
// bytes arrive when the input says.
#include "protocol/Port.h"
#include "support/FakeClock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kvtt::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A property that does not hold is a finding: say which and stop (libFuzzer keeps the input).
[[noreturn]] inline void propertyFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "\n*** property failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::kvtt::fuzz::propertyFailed(#condition, __FILE__, __LINE__);                                              \
    } while (0)

// A serial line on a fake clock. Bytes are scheduled to arrive at given ticks; a read returns
// what has arrived, or waits (moving the clock) for the next byte up to the port's time-out,
// like the real port does. What the tool writes is kept, and `onWrite` may schedule answers.
class FuzzLine final : public Port {
public:
    explicit FuzzLine(test::FakeClock& clock) : clock_(clock) {}

    bool open(int, std::uint32_t baud, int) override
    {
        baud_ = baud ? baud : 9600;
        return open_ = true;
    }
    bool applyLineSettings(std::uint32_t baud, int) override
    {
        if (baud)
            baud_ = baud;
        return open_;
    }
    bool write(const std::uint8_t* data, std::size_t count) override
    {
        if (!open_)
            return false;
        written.emplace_back(data, data + count);
        clock_.advance(static_cast<std::uint32_t>(count * msPerByte()));
        if (onWrite)
            onWrite(written.back());
        return true;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override
    {
        if (!open_ || count == 0)
            return 0;
        const std::uint32_t timeOut = clock_.now + 1000 + static_cast<std::uint32_t>(count * msPerByte());
        if (!line_.empty() && !due(line_.front()))
            clock_.now = std::min(timeOut, line_.front().at);
        std::size_t n = 0;
        while (n < count && !line_.empty() && due(line_.front())) {
            buffer[n++] = line_.front().byte;
            line_.pop_front();
        }
        if (n == 0)
            clock_.now = std::max(clock_.now, timeOut);
        return n;
    }
    void discardInput() override
    {
        while (!line_.empty() && due(line_.front()))
            line_.pop_front();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    // Schedules `bytes` to arrive from `delayMs` after now, `pieceSize` bytes at a time (0 =
    // all at once) with `gapMs` between pieces. Arrivals never overtake what is already
    // scheduled: a line delivers bytes in order.
    void arrive(std::span<const std::uint8_t> bytes, std::uint32_t delayMs, std::size_t pieceSize = 0,
                std::uint32_t gapMs = 0)
    {
        std::uint32_t at = clock_.now + delayMs;
        if (!line_.empty() && static_cast<std::int32_t>(line_.back().at - at) > 0)
            at = line_.back().at;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (pieceSize && i > 0 && i % pieceSize == 0)
                at += gapMs;
            line_.push_back({at, bytes[i]});
        }
    }
    std::uint32_t msPerByte() const { return 14400 / baud_ + 1; }

    std::vector<Bytes> written;
    std::function<void(const Bytes&)> onWrite;

private:
    struct Arrival {
        std::uint32_t at;
        std::uint8_t byte;
    };
    bool due(const Arrival& a) const { return static_cast<std::int32_t>(clock_.now - a.at) >= 0; }

    test::FakeClock& clock_;
    std::uint32_t baud_ = 9600;
    bool open_ = false;
    std::deque<Arrival> line_;
};

} // namespace kvtt::fuzz
