#pragma once
#include "common/Clock.h"
#include "protocol/Port.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kvtt {

// Byte 0: data length n (0..64); bytes 1..n: the data.
using RegisterBlock = std::array<std::uint8_t, 65>;

inline constexpr std::uint8_t FrameStart = 0xDD;
inline constexpr std::uint8_t FrameEnd = 0x77;
inline constexpr std::uint8_t CommandRead = 0xA5;
inline constexpr std::uint8_t CommandWrite = 0x5A;
inline constexpr std::uint32_t ReplyLimitMs = 1500;
inline constexpr std::size_t MaxReplyData = 64;

// 0x10000 minus the byte sum, kept to 16 bits.
std::uint16_t frameChecksum(std::span<const std::uint8_t> bytes);

// Request frames: DD cmd reg n data ckH ckL 77.
std::vector<std::uint8_t> buildReadRequest(std::uint8_t reg);
std::vector<std::uint8_t> buildWriteRequest(std::uint8_t reg, std::span<const std::uint8_t> data);

// After a request that got no answer within the limit, the link waits this long and drops
// whatever trickled in meanwhile (the tail of a late reply), so that the next request starts
// on a quiet line.
inline constexpr std::uint32_t SettleAfterTimeoutMs = 100;

// Why an exchange with the board failed.
enum class LinkFailure : std::uint8_t {
    None,
    NotSent,     // the request could not be written (the port is closed or the line failed)
    NoReply,     // nothing came within the limit
    Incomplete,  // the reply began but did not come whole within the limit
    WrongReply,  // only bytes that answer no request of this one (a late reply to an earlier
                 // request, another register, a wrong length, noise)
    BadChecksum, // a reply to this request came with a wrong checksum
    Refused,     // the board refused the request (status bit 7)
    Stopped,     // the program asked its work to stop
};

// A primitive's result: true on success, otherwise false with the reason.
class LinkResult {
public:
    constexpr LinkResult(LinkFailure failure = LinkFailure::None) : failure_(failure) {}
    constexpr operator bool() const { return failure_ == LinkFailure::None; }
    constexpr LinkFailure failure() const { return failure_; }

private:
    LinkFailure failure_;
};

// The primitives: one request, one reply, within the reply limits. A reply counts only when
// it answers the request just sent: start byte 0xDD, the request's register echoed, a length
// the request allows (0 for writes, 2 for readWord, up to 64 for readRegister; any length up
// to 64 for a refusal) and a checksum that holds. Bytes that make no such reply are read and
// dropped, and the wait goes on to the limit. The length byte is judged as soon as the
// four-byte header is in, so a refusal is known at once. Outputs are untouched on failure.
LinkResult writeWord(Port& port, std::uint8_t reg, std::uint16_t value, Clock& clock = steadyClock());
LinkResult readWord(Port& port, std::uint8_t reg, std::uint32_t& value, Clock& clock = steadyClock());
LinkResult readRegister(Port& port, std::uint8_t reg, RegisterBlock& block, Clock& clock = steadyClock());
// `block[0]` is a count c; sends the count byte and c data bytes (length c + 1, at most 127).
// Fails without sending if `block` holds fewer than c + 1 bytes.
LinkResult writeRegister(Port& port, std::uint8_t reg, std::span<const std::uint8_t> block,
                         Clock& clock = steadyClock());

LinkResult enterFactoryMode(Port& port, Clock& clock = steadyClock());
LinkResult exitFactoryMode(Port& port, std::uint16_t word, Clock& clock = steadyClock());

} // namespace kvtt
