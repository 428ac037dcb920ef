#include "protocol/BmsProtocol.h"

#include <algorithm>
#include <cstring>

namespace kvtt {
namespace {

// Collects until `buffer` holds `expected` bytes, or fails once the limit has passed.
// The limit is checked only after each read, so one slow read may overrun it.
bool collect(Port& port, Clock& clock, std::uint8_t* buffer, std::size_t& have, std::size_t expected)
{
    const std::uint32_t t0 = clock.tickCount();
    while (have < expected) {
        have += port.read(buffer + have, expected - have);
        if (have >= expected)
            break;
        if (clock.tickCount() - t0 >= ReplyLimitMs || clock.stopRequested())
            return false;
    }
    return true;
}

bool replyChecksumOk(const std::uint8_t* reply, std::size_t n)
{
    if (reply[2] & 0x80)
        return false;
    const std::uint16_t sum = frameChecksum({reply + 2, n + 2});
    return reply[4 + n] == (sum >> 8) && reply[5 + n] == (sum & 0xFF);
}

// Every request starts on a quiet line: what arrived before it cannot answer it. Once a stop
// has been asked for, no further request goes out.
bool sendRequest(Port& port, Clock& clock, const std::vector<std::uint8_t>& request)
{
    if (clock.stopRequested())
        return false;
    port.discardInput();
    return port.write(request.data(), request.size());
}

bool exchangeFixed(Port& port, Clock& clock, const std::vector<std::uint8_t>& request,
                   std::uint8_t* reply, std::size_t expected)
{
    if (!sendRequest(port, clock, request))
        return false;
    std::size_t have = 0;
    if (!collect(port, clock, reply, have, expected))
        return false;
    // A reply that names another register answers an earlier request that gave up on it.
    return reply[1] == request[2] && replyChecksumOk(reply, expected - 7);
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

bool writeWord(Port& port, std::uint8_t reg, std::uint16_t value, Clock& clock)
{
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    std::uint8_t reply[7] = {};
    return exchangeFixed(port, clock, buildWriteRequest(reg, data), reply, sizeof reply);
}

bool readWord(Port& port, std::uint8_t reg, std::uint32_t& value, Clock& clock)
{
    std::uint8_t reply[9] = {};
    if (!exchangeFixed(port, clock, buildReadRequest(reg), reply, sizeof reply))
        return false;
    value = static_cast<std::uint32_t>(reply[4]) * 256u + reply[5];
    return true;
}

bool readRegister(Port& port, std::uint8_t reg, RegisterBlock& block, Clock& clock)
{
    if (!sendRequest(port, clock, buildReadRequest(reg)))
        return false;
    std::uint8_t reply[MaxReplyData + 7] = {};
    std::size_t have = 0;
    if (!collect(port, clock, reply, have, 4))
        return false;
    // At most 64 data bytes are ever collected. A longer reply is collected up to that cap
    // (so that its bytes do not linger as the next reply) and then refused.
    const std::size_t n = std::min<std::size_t>(reply[3], MaxReplyData);
    if (!collect(port, clock, reply, have, n + 7))
        return false;
    if (reply[3] > MaxReplyData || reply[1] != reg || !replyChecksumOk(reply, n))
        return false;
    block[0] = static_cast<std::uint8_t>(n);
    std::memcpy(block.data() + 1, reply + 4, n);
    return true;
}

bool writeRegister(Port& port, std::uint8_t reg, std::span<const std::uint8_t> block, Clock& clock)
{
    if (block.empty())
        return false;
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(block[0]) + 1, 127);
    if (block.size() < length)
        return false;
    std::uint8_t reply[7] = {};
    return exchangeFixed(port, clock, buildWriteRequest(reg, block.first(length)), reply, sizeof reply);
}

bool enterFactoryMode(Port& port, Clock& clock)
{
    return writeWord(port, 0x00, 0x3A5C, clock);
}

bool exitFactoryMode(Port& port, std::uint16_t word, Clock& clock)
{
    return writeWord(port, 0x01, word, clock);
}

} // namespace kvtt
