/*
 * Simulated board that reads request frames from a byte stream and replies through per-register
 * handlers. consume scans the input and cuts out each whole frame with a valid checksum, then
 * passes it to handleFrame. handleFrame checks the fault settings and setup mode, calls the
 * handler and builds the reply with reply(). Two hooks can take bytes first. A line protocol takes
 * the whole line until it clears itself. Foreign-frame handling is asked about each frame start
 * before the board's own parsing. Setup mode, the handler maps and both hooks are state that lives
 * across calls.
 */
#include "Board.h"

#include "protocol/BmsProtocol.h"

#include <algorithm>

namespace kvtt::sim {

void Board::onRead(std::uint8_t reg, ReadHandler handler, RegisterOptions options)
{
    // Registering a register a second time replaces the earlier handler and options, because the
    // map assignment overwrites the entry.
    reads_[reg] = {std::move(handler), options};
}

void Board::onWrite(std::uint8_t reg, WriteHandler handler, RegisterOptions options)
{
    writes_[reg] = {std::move(handler), options};
}

Board::WriteHandler Board::writeHandler(std::uint8_t reg) const
{
    // The handler comes back as a copy of the std::function, so a later onWrite for the same
    // register does not change what the caller holds.
    const auto it = writes_.find(reg);
    return it == writes_.end() ? WriteHandler() : it->second.handler;
}

void Board::onReadWord(std::uint8_t reg, std::function<std::optional<std::uint16_t>()> handler, RegisterOptions options)
{
    onRead(
        reg,
        [handler = std::move(handler)]() -> std::optional<Bytes> {
            const auto v = handler();
            if (!v)
                return std::nullopt;
            // High byte first: 0x1068 becomes {0x10, 0x68}. An empty optional is passed on
            // unchanged, so the board refuses the read.
            return Bytes{static_cast<std::uint8_t>(*v >> 8), static_cast<std::uint8_t>(*v & 0xFF)};
        },
        options);
}

void Board::onWriteWord(std::uint8_t reg, std::function<bool(std::uint16_t)> handler, RegisterOptions options)
{
    onWrite(
        reg,
        [handler = std::move(handler)](std::span<const std::uint8_t> data) {
            // Any payload other than exactly two bytes is refused before the word handler runs.
            if (data.size() != 2)
                return false;
            return handler(static_cast<std::uint16_t>(data[0] << 8 | data[1]));
        },
        options);
}

// Layout: start byte, register, status, length, data, two checksum bytes high first, end byte,
// which is data size plus 7 bytes. The checksum covers the status, the length and the data. For
// two data bytes the frame is 9 bytes and the checksum covers frame bytes 2 to 5. The length is a
// single byte.
Bytes Board::reply(std::uint8_t reg, std::uint8_t status, std::span<const std::uint8_t> data)
{
    Bytes frame;
    frame.reserve(data.size() + 7);
    frame.push_back(FrameStart);
    frame.push_back(reg);
    frame.push_back(status);
    frame.push_back(static_cast<std::uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    const std::uint16_t ck = frameChecksum({frame.data() + 2, data.size() + 2});
    frame.push_back(static_cast<std::uint8_t>(ck >> 8));
    frame.push_back(static_cast<std::uint8_t>(ck & 0xFF));
    frame.push_back(FrameEnd);
    return frame;
}

std::optional<Bytes> Board::handleFrame(std::uint8_t command, std::uint8_t reg, std::span<const std::uint8_t> data,
                                        const Faults& faults)
{
    // This fires before the fault checks, so silent or muted requests are still reported.
    if (onRequest)
        onRequest(command, reg);
    if (faults.silent || faults.mute.count(reg))
        return std::nullopt;
    bool ok = false;
    Bytes out;
    // A refused request is refused before anything is done: a refused write changes nothing.
    const bool refused = faults.refuse.count(reg) != 0;
    // A setupOnly register outside setup mode is answered like an unknown register, with status
    // 0x80. A handler that returns nothing gives the same refusal.
    if (command == CommandRead && !refused) {
        if (auto it = reads_.find(reg); it != reads_.end() && (!it->second.options.setupOnly || setupMode_)) {
            if (auto d = it->second.handler()) {
                out = std::move(*d);
                // Reply data is cut to MaxReplyData so that it fits the frame's length.
                if (out.size() > MaxReplyData)
                    out.resize(MaxReplyData);
                ok = true;
            }
        }
    } else if (command == CommandWrite && !refused) {
        if (auto it = writes_.find(reg); it != writes_.end() && (!it->second.options.setupOnly || setupMode_))
            ok = it->second.handler(data);
    }
    // A refusal carries status 0x80 and no data. The corrupt fault is applied after this, so a
    // refusal can be corrupted too.
    Bytes frame = ok ? reply(reg, 0x00, out) : reply(reg, 0x80, {});
    if (faults.corruptAll || faults.corrupt.count(reg))
        frame[frame.size() - 2] ^= 0x5A;
    // This runs only when a reply frame is produced. Silent and muted requests have already
    // returned above.
    if (afterFrame)
        afterFrame();
    return frame;
}

void Board::consume(Bytes& input, Bytes& output, const Faults& faults)
{
    for (;;) {
        if (lineProtocol_) {
            // The other protocol may hand the line back (clear itself) inside the call.
            auto protocol = lineProtocol_;
            if (!protocol(input, output))
                return;
            continue;
        }
        // The silent fault also stops foreign frames from being answered. A return of 0 means the
        // frame is not one of its own and falls through to the board parser.
        if (foreignFrames_ && !faults.silent && !input.empty()) {
            const std::size_t used = foreignFrames_(input, output);
            if (used == NeedMoreBytes)
                return;
            if (used > 0) {
                input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min(used, input.size())));
                continue;
            }
        }
        // Skip noise up to a start byte.
        std::size_t start = 0;
        while (start < input.size() && input[start] != FrameStart)
            ++start;
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(start));
        // At least four bytes are needed before the length byte at index 3 can be read.
        if (input.size() < 4)
            return;
        const std::uint8_t command = input[1];
        // An unknown command byte means this start byte was noise. Only that byte is dropped, so a
        // real frame starting right after it is still found.
        if (command != CommandRead && command != CommandWrite) {
            input.erase(input.begin());
            continue;
        }
        const std::size_t n = input[3];
        // A whole request is n + 7 bytes. For example, n = 2 needs 9 bytes, and a short buffer
        // waits for more input.
        if (input.size() < n + 7)
            return;
        // In a request the checksum covers the register, the length and the data, starting at
        // index 2 as in reply().
        const std::uint16_t ck = frameChecksum({input.data() + 2, n + 2});
        const bool valid = input[4 + n] == (ck >> 8) && input[5 + n] == (ck & 0xFF) && input[6 + n] == FrameEnd;
        if (!valid) {
            // Not a frame after all: drop the start byte and look again.
            input.erase(input.begin());
            continue;
        }
        const Bytes data(input.begin() + 4, input.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        const std::uint8_t reg = input[2];
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n + 7));
        if (auto r = handleFrame(command, reg, data, faults))
            output.insert(output.end(), r->begin(), r->end());
    }
}

} // namespace kvtt::sim
