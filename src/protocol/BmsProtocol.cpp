#include "protocol/BmsProtocol.h"

#include <algorithm>
#include <cstring>

namespace kvtt {
namespace {

constexpr int AnyLength = -1;
constexpr std::size_t LongestReply = MaxReplyData + 7;

bool checksumHolds(const std::uint8_t* frame, std::size_t n)
{
    const std::uint16_t sum = frameChecksum({frame + 2, n + 2});
    return frame[4 + n] == (sum >> 8) && frame[5 + n] == (sum & 0xFF);
}

// Collects the reply to a request for `reg` whose data length must be `length` (AnyLength:
// 0 to 64). The reply is the first frame in what arrives that answers the request: start byte
// 0xDD, `reg` echoed, a length the request allows (for a refusal also none), a checksum that
// holds. Whatever comes before it (a late reply to an earlier request, noise, a frame with a
// wrong checksum) is passed over, so the answer behind it is still found. The wait ends
// ReplyLimitMs after the request, or after the first header that may be the answer (its body
// gets a limit of its own), and never later than twice the limit. On success the frame is
// in `frame`.
LinkResult collectReply(Port& port, Clock& clock, std::uint8_t reg, int length, std::uint8_t* frame)
{
    std::uint8_t buffer[LongestReply];
    std::size_t have = 0;
    bool headerIn = false;  // a header that may be the answer has come
    bool sawOther = false;  // bytes came that answer something else
    bool sawBadSum = false; // an answer came with a wrong checksum
    const std::uint32_t sent = clock.tickCount();
    std::uint32_t t0 = sent;
    // The data length of a frame that may answer the request; -1 when the header rules it out.
    auto allowedLength = [&](const std::uint8_t* header) -> int {
        const int n = header[3];
        if (header[1] != reg || n > static_cast<int>(MaxReplyData))
            return -1;
        const bool refused = (header[2] & 0x80) != 0;
        if (length == AnyLength || n == length || (refused && n == 0))
            return n;
        return -1;
    };
    for (;;) {
        // Look for the answer anywhere in what has come; note where the first frame that may
        // still become it starts.
        std::size_t candidate = have;
        std::size_t need = 4;
        for (std::size_t k = 0; k < have; ++k) {
            if (buffer[k] != FrameStart)
                continue;
            if (have - k < 4) {
                if (candidate == have) {
                    candidate = k;
                    need = 4;
                }
                continue;
            }
            const int n = allowedLength(buffer + k);
            if (n < 0)
                continue;
            if (!headerIn) {
                headerIn = true;
                t0 = clock.tickCount();
            }
            const std::size_t size = static_cast<std::size_t>(n) + 7;
            if (have - k < size) {
                if (candidate == have) {
                    candidate = k;
                    need = size;
                }
                continue;
            }
            if (!checksumHolds(buffer + k, static_cast<std::size_t>(n))) {
                sawBadSum = true;
                continue;
            }
            if (buffer[k + 2] & 0x80)
                return LinkFailure::Refused;
            std::memcpy(frame, buffer + k, size);
            return LinkFailure::None;
        }
        // No answer yet: what lies before the first possible one answers nothing.
        if (candidate > 0) {
            sawOther = true;
            std::memmove(buffer, buffer + candidate, have - candidate);
            have -= candidate;
        }
        if (clock.stopRequested())
            return LinkFailure::Stopped;
        have += port.read(buffer + have, need - have);
        if (have >= need)
            continue;
        if (clock.stopRequested())
            return LinkFailure::Stopped;
        const std::uint32_t now = clock.tickCount();
        if (now - t0 >= ReplyLimitMs || now - sent >= 2 * ReplyLimitMs) {
            if (sawBadSum)
                return LinkFailure::BadChecksum;
            if (headerIn)
                return LinkFailure::Incomplete;
            if (sawOther)
                return LinkFailure::WrongReply;
            return have > 0 ? LinkFailure::Incomplete : LinkFailure::NoReply;
        }
    }
}

// Every request starts on a quiet line: what arrived before it cannot answer it. Once a stop
// has been asked for, no further request goes out.
LinkResult sendRequest(Port& port, Clock& clock, const std::vector<std::uint8_t>& request)
{
    if (clock.stopRequested())
        return LinkFailure::Stopped;
    port.discardInput();
    return port.write(request.data(), request.size()) ? LinkFailure::None : LinkFailure::NotSent;
}

// One request and its reply. After a wait that ended without an answer, the link settles:
// what trickles in during a short pause (the rest of a late reply) is dropped before the next
// request.
LinkResult exchange(Port& port, Clock& clock, const std::vector<std::uint8_t>& request, int length,
                    std::uint8_t* frame)
{
    LinkResult result = sendRequest(port, clock, request);
    if (!result)
        return result;
    result = collectReply(port, clock, request[2], length, frame);
    switch (result.failure()) {
    case LinkFailure::NoReply:
    case LinkFailure::Incomplete:
    case LinkFailure::WrongReply:
    case LinkFailure::BadChecksum:
        clock.sleep(SettleAfterTimeoutMs);
        port.discardInput();
        break;
    default: break;
    }
    return result;
}

} // namespace

std::uint16_t frameChecksum(std::span<const std::uint8_t> bytes)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint16_t>(0x10000u - sum);
}

std::vector<std::uint8_t> buildReadRequest(std::uint8_t reg)
{
    const std::uint16_t ck = static_cast<std::uint16_t>(0x10000u - reg);
    return {FrameStart, CommandRead, reg, 0x00, static_cast<std::uint8_t>(ck >> 8),
            static_cast<std::uint8_t>(ck & 0xFF), FrameEnd};
}

std::vector<std::uint8_t> buildWriteRequest(std::uint8_t reg, std::span<const std::uint8_t> data)
{
    const std::size_t n = std::min<std::size_t>(data.size(), 127);
    std::vector<std::uint8_t> frame;
    frame.reserve(n + 7);
    frame.push_back(FrameStart);
    frame.push_back(CommandWrite);
    frame.push_back(reg);
    frame.push_back(static_cast<std::uint8_t>(n));
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    const std::uint16_t ck = frameChecksum({frame.data() + 2, n + 2});
    frame.push_back(static_cast<std::uint8_t>(ck >> 8));
    frame.push_back(static_cast<std::uint8_t>(ck & 0xFF));
    frame.push_back(FrameEnd);
    return frame;
}

LinkResult writeWord(Port& port, std::uint8_t reg, std::uint16_t value, Clock& clock)
{
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    std::uint8_t reply[LongestReply];
    return exchange(port, clock, buildWriteRequest(reg, data), 0, reply);
}

LinkResult readWord(Port& port, std::uint8_t reg, std::uint32_t& value, Clock& clock)
{
    std::uint8_t reply[LongestReply];
    const LinkResult result = exchange(port, clock, buildReadRequest(reg), 2, reply);
    if (result)
        value = static_cast<std::uint32_t>(reply[4]) * 256u + reply[5];
    return result;
}

LinkResult readRegister(Port& port, std::uint8_t reg, RegisterBlock& block, Clock& clock)
{
    std::uint8_t reply[LongestReply];
    const LinkResult result = exchange(port, clock, buildReadRequest(reg), AnyLength, reply);
    if (result) {
        block[0] = reply[3];
        std::memcpy(block.data() + 1, reply + 4, reply[3]);
    }
    return result;
}

LinkResult writeRegister(Port& port, std::uint8_t reg, std::span<const std::uint8_t> block, Clock& clock)
{
    if (block.empty())
        return LinkFailure::NotSent;
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(block[0]) + 1, 127);
    if (block.size() < length)
        return LinkFailure::NotSent;
    std::uint8_t reply[LongestReply];
    return exchange(port, clock, buildWriteRequest(reg, block.first(length)), 0, reply);
}

LinkResult enterFactoryMode(Port& port, Clock& clock)
{
    return writeWord(port, 0x00, 0x3A5C, clock);
}

LinkResult exitFactoryMode(Port& port, std::uint16_t word, Clock& clock)
{
    return writeWord(port, 0x01, word, clock);
}

} // namespace kvtt
