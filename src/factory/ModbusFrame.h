#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "protocol/Port.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvtt {

// One Modbus RTU request, sent raw over the board's serial line: address, function code,
// register (high, low), data or register count (high, low), CRC-16 (low, high).
using ModbusRequest = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t ModbusReadHolding = 0x03;
inline constexpr std::uint8_t ModbusWriteSingle = 0x06;
// The largest byte count of a read reply that is taken as it stands; a larger one is read as this.
inline constexpr std::size_t ModbusMaxByteCount = 200;
// Each stage of collecting a reply gives up once this much time has passed.
inline constexpr std::uint32_t ModbusStageLimitMs = 100;

// Modbus RTU CRC-16: reflected polynomial 0xA001, initial 0xFFFF, no final inversion.
std::uint16_t modbusCrc16(std::span<const std::uint8_t> bytes);

// True for the function codes the panel sends (3 and 6).
bool modbusCodeSupported(std::uint32_t code);

ModbusRequest buildModbusRequest(std::uint8_t address, std::uint8_t code, std::uint16_t reg, std::uint16_t value);

// "01  03  00  ..." (two hex digits and two blanks a byte), the panel's form for frames.
std::string modbusSpacedHex(std::span<const std::uint8_t> bytes);
// "010300..." (no separator), the form of an exception reply.
std::string modbusPackedHex(std::span<const std::uint8_t> bytes);

enum class ModbusResult {
    Ok,            // a read reply with a good CRC, or a write's exact echo
    WriteFailed,   // the request could not be sent
    NoHeader,      // fewer than 4 bytes came
    ErrorCode,     // an exception reply (function code with its top bit set), CRC good
    ChecksumError, // a complete reply whose CRC is wrong
    ShortReply,    // the reply stopped before its end
    EchoMismatch,  // a write's reply with a good CRC that is not the request
};

struct ModbusReply {
    ModbusResult result = ModbusResult::NoHeader;
    std::vector<std::uint8_t> received; // every byte that arrived, in order
    std::uint8_t exceptionCode = 0;     // ErrorCode only
    bool exception = false;             // the reply's function code has its top bit set
};

// Sends `request` on the open port and reads the reply:
// - 4 bytes first (each stage ends once ModbusStageLimitMs have passed, checked after each read);
// - an exception reply (function code | 0x80) is 5 bytes: address, code, exception code, CRC;
// - the reply to a write (function 6) is the 8-byte echo of the request;
// - a read reply is address, code, byte count N (over 200 read as 200), N bytes, CRC.
ModbusReply exchangeModbus(Port& port, const ModbusRequest& request, Clock& clock = steadyClock());

// What the received-bytes field shows for a reply, or nothing when fewer than 4 bytes came
// (the field then keeps its text): packed hex for an exception reply, spaced hex otherwise.
bool modbusReceivedText(const ModbusReply& reply, std::string& text);

// The result message, or false for a success (no message). `language` picks the text;
// an error code is appended as "(02)".
bool modbusResultMessage(const ModbusReply& reply, Language language, std::string& message);

} // namespace kvtt
