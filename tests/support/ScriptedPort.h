#pragma once
#include "protocol/Port.h"
#include "support/FakeClock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace kvtt::test {

// An in-memory port. What it receives from the tool is kept in `written` (one entry per
// write); what it answers comes from `chunks`, one chunk per read call. An empty chunk is
// silence: the read costs its full time-out on the fake clock. A `responder` may instead
// produce the answer to each write.
class ScriptedPort final : public Port {
public:
    explicit ScriptedPort(FakeClock* clock = nullptr) : clock_(clock) {}

    bool open(int comNumber, std::uint32_t baudRate, int stopBitCode) override
    {
        ++openCalls;
        if (open_)
            return true;
        if (failOpen)
            return false;
        openedCom = comNumber;
        baud = baudRate;
        stopBits = stopBitCode;
        open_ = true;
        return true;
    }
    bool applyLineSettings(std::uint32_t baudRate, int stopBitCode) override
    {
        lineChanges.push_back(baudRate);
        baud = baudRate;
        stopBits = stopBitCode;
        return open_;
    }
    bool write(const std::uint8_t* data, std::size_t count) override
    {
        if (!open_ || failWrite)
            return false;
        written.emplace_back(data, data + count);
        if (clock_)
            clock_->advance(static_cast<std::uint32_t>(count * msPerByte()));
        if (responder) {
            const auto reply = responder(written.back());
            pending.insert(pending.end(), reply.begin(), reply.end());
        }
        return true;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override
    {
        if (!open_)
            return 0;
        if (!stale.empty()) {
            const std::size_t n = std::min(count, stale.size());
            for (std::size_t i = 0; i < n; ++i) {
                buffer[i] = stale.front();
                stale.pop_front();
            }
            return n;
        }
        if (responder) {
            const std::size_t n = std::min(count, pending.size());
            for (std::size_t i = 0; i < n; ++i) {
                buffer[i] = pending.front();
                pending.pop_front();
            }
            if (n == 0 && clock_)
                clock_->advance(static_cast<std::uint32_t>(1000 + count * msPerByte()));
            return n;
        }
        if (chunks.empty()) {
            if (clock_)
                clock_->advance(static_cast<std::uint32_t>(1000 + count * msPerByte()));
            return 0;
        }
        auto chunk = chunks.front();
        chunks.pop_front();
        if (clock_)
            clock_->advance(chunk.delayMs);
        const std::size_t n = std::min(count, chunk.bytes.size());
        std::copy_n(chunk.bytes.begin(), n, buffer);
        if (n < chunk.bytes.size()) // the rest stays for the next read
            chunks.push_front({std::vector<std::uint8_t>(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(n), chunk.bytes.end()), 0});
        if (n == 0 && clock_)
            clock_->advance(static_cast<std::uint32_t>(1000 + count * msPerByte()));
        return n;
    }
    // Bytes already waiting on the line (`stale`) and, with a responder, whatever it has
    // answered and nobody read are dropped; scripted chunks are replies still to come.
    void discardInput() override
    {
        ++discardCalls;
        stale.clear();
        pending.clear();
    }
    void close() override
    {
        ++closeCalls;
        open_ = false;
    }
    bool isOpen() const override { return open_; }

    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::uint32_t delayMs = 0; // time that passes before this chunk arrives
    };
    void queue(std::vector<std::uint8_t> bytes, std::uint32_t delayMs = 0) { chunks.push_back({std::move(bytes), delayMs}); }

    std::uint32_t msPerByte() const { return 14400 / (baud ? baud : 9600) + 1; }

    std::deque<Chunk> chunks;
    std::deque<std::uint8_t> pending;
    std::deque<std::uint8_t> stale;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> responder;
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::uint32_t> lineChanges;
    bool failOpen = false;
    bool failWrite = false;
    int openCalls = 0;
    int closeCalls = 0;
    int discardCalls = 0;
    int openedCom = 0;
    std::uint32_t baud = 9600;
    int stopBits = 0;

private:
    FakeClock* clock_;
    bool open_ = false;
};

} // namespace kvtt::test
