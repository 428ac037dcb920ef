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

// The primitives: one request, one reply, within the reply limits. False on a write error,
// a time-out, a refusal (status bit 7) or a checksum mismatch; outputs untouched then.
bool writeWord(Port& port, std::uint8_t reg, std::uint16_t value, Clock& clock = steadyClock());
bool readWord(Port& port, std::uint8_t reg, std::uint32_t& value, Clock& clock = steadyClock());
bool readRegister(Port& port, std::uint8_t reg, RegisterBlock& block, Clock& clock = steadyClock());
// `block[0]` is a count c; sends the count byte and c data bytes (length c + 1, at most 127).
// Fails without sending if `block` holds fewer than c + 1 bytes.
bool writeRegister(Port& port, std::uint8_t reg, std::span<const std::uint8_t> block,
                   Clock& clock = steadyClock());

bool enterFactoryMode(Port& port, Clock& clock = steadyClock());
bool exitFactoryMode(Port& port, std::uint16_t word, Clock& clock = steadyClock());

} // namespace kvtt
