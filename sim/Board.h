#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kvtt::sim {

using Bytes = std::vector<std::uint8_t>;

// Fault injection, set from the command line.
struct Faults {
    bool silent = false;                 // never answer
    std::set<std::uint8_t> refuse;       // answer these registers with the refusal bit
    std::set<std::uint8_t> corrupt;      // answer these registers with a wrong checksum
    std::set<std::uint8_t> mute;         // never answer these registers
    bool corruptAll = false;
    std::uint32_t lateMs = 0;            // wait this long before every reply
    std::uint32_t pieceGapMs = 0;        // reply in pieces of 1-3 bytes with this gap
};

struct RegisterOptions {
    bool setupOnly = false; // answer only in setup mode
};

// The simulated board's frame layer: a table of register handlers and the setup-mode state.
// Adding a register is one onRead/onWrite call.
class Board {
public:
    // Returns the reply data, or nothing to refuse the read.
    using ReadHandler = std::function<std::optional<Bytes>()>;
    // Returns false to refuse the write.
    using WriteHandler = std::function<bool(std::span<const std::uint8_t> data)>;
    // Takes over the line (a boot loader, a Modbus responder): consumes bytes from `input`
    // (erasing what it used) and appends any answer to `output`. Returns false when it needs
    // more bytes.
    using LineProtocol = std::function<bool(Bytes& input, Bytes& output)>;

    void onRead(std::uint8_t reg, ReadHandler handler, RegisterOptions options = {});
    void onWrite(std::uint8_t reg, WriteHandler handler, RegisterOptions options = {});
    // Helpers for 16-bit registers.
    void onReadWord(std::uint8_t reg, std::function<std::optional<std::uint16_t>()> handler, RegisterOptions options = {});
    void onWriteWord(std::uint8_t reg, std::function<bool(std::uint16_t)> handler, RegisterOptions options = {});
    // The write handler installed for `reg` (empty when none), for a handler that shares the register.
    WriteHandler writeHandler(std::uint8_t reg) const;

    // Frames of another protocol sharing the line with the board's own (a Modbus responder):
    // looks at the start of `input` and returns how many bytes it used (its answer appended to
    // `output`), 0 when the input does not start with one of its frames, or NeedMoreBytes.
    using ForeignFrames = std::function<std::size_t(std::span<const std::uint8_t> input, Bytes& output)>;
    static constexpr std::size_t NeedMoreBytes = static_cast<std::size_t>(-1);
    void setForeignFrames(ForeignFrames frames) { foreignFrames_ = std::move(frames); }

    // Replaces the frame protocol on the line until cleared (nullptr).
    void setLineProtocol(LineProtocol protocol) { lineProtocol_ = std::move(protocol); }
    bool lineProtocolActive() const { return static_cast<bool>(lineProtocol_); }

    bool setupMode() const { return setupMode_; }
    void setSetupMode(bool on) { setupMode_ = on; }

    // Consumes as many complete frames from `input` as it holds; appends replies to `output`.
    // Bytes that cannot start a frame are skipped. `faults` shapes the replies (refuse,
    // corrupt, mute); timing faults are the line's business.
    void consume(Bytes& input, Bytes& output, const Faults& faults = {});

    // One frame's reply, or nothing when the frame gets no answer.
    std::optional<Bytes> handleFrame(std::uint8_t command, std::uint8_t reg, std::span<const std::uint8_t> data,
                                     const Faults& faults);

    static Bytes reply(std::uint8_t reg, std::uint8_t status, std::span<const std::uint8_t> data);

    // Called after every handled frame; the pack model uses it to keep time.
    std::function<void()> afterFrame;
    // Called with every request frame that arrives (command and register), answered or not.
    std::function<void(std::uint8_t command, std::uint8_t reg)> onRequest;

private:
    struct ReadEntry {
        ReadHandler handler;
        RegisterOptions options;
    };
    struct WriteEntry {
        WriteHandler handler;
        RegisterOptions options;
    };
    std::map<std::uint8_t, ReadEntry> reads_;
    std::map<std::uint8_t, WriteEntry> writes_;
    LineProtocol lineProtocol_;
    ForeignFrames foreignFrames_;
    bool setupMode_ = false;
};

} // namespace kvtt::sim
