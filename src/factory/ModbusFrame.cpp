/*
 * Builds Modbus RTU request frames with their CRC, sends one over a serial port and collects the
 * reply, then turns that reply into the panel's hex text and a result message. exchangeModbus
 * reads a 4-byte header first, then picks the remaining length from it: 5 bytes for an exception,
 * the 8-byte echo for a write, byte count plus 5 for a read. collect and crcMatches are its
 * helpers. modbusReceivedText and modbusResultMessage only read the ModbusReply it returns.
 */
#include "factory/ModbusFrame.h"

#include "factory/FactoryTexts.h"

#include <algorithm>
#include <cstdio>

namespace kvtt {

std::uint16_t modbusCrc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        // Each byte is folded into the low end, then shifted out one bit at a time, XORing 0xA001
        // whenever the bit shifted out was 1.
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

bool modbusCodeSupported(std::uint32_t code)
{
    return code == ModbusReadHolding || code == ModbusWriteSingle;
}

ModbusRequest buildModbusRequest(std::uint8_t address, std::uint8_t code, std::uint16_t reg, std::uint16_t value)
{
    ModbusRequest frame{address,
                        code,
                        static_cast<std::uint8_t>(reg >> 8),
                        static_cast<std::uint8_t>(reg & 0xFF),
                        static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value & 0xFF),
                        0,
                        0};
    // The CRC covers the six header bytes and is stored low byte first: a CRC of 0x1234 puts 0x34
    // in byte 6 and 0x12 in byte 7.
    const std::uint16_t crc = modbusCrc16({frame.data(), 6});
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

std::string modbusSpacedHex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    // Each byte writes "XX" and two blanks plus the terminator, 5 bytes, so 8 is enough.
    char pair[8];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X  ", b);
        text += pair;
    }
    return text;
}

std::string modbusPackedHex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char pair[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

namespace {

// Reads until `buffer` holds `want` bytes or the stage's limit has passed (checked after each
// read, each read asking only for the bytes still missing). True when all arrived.
bool collect(Port& port, std::vector<std::uint8_t>& buffer, std::size_t want, Clock& clock)
{
    // The start time is taken per call, so each stage gets its own limit; the unsigned difference
    // stays right when the tick count wraps.
    const std::uint32_t t0 = clock.tickCount();
    std::uint8_t scratch[256];
    while (buffer.size() < want) {
        const std::size_t missing = std::min(want - buffer.size(), sizeof scratch);
        const std::size_t got = port.read(scratch, missing);
        buffer.insert(buffer.end(), scratch, scratch + got);
        // Checked before the time limit so that bytes arriving on the last read still count as
        // success.
        if (buffer.size() >= want)
            break;
        if (static_cast<std::uint32_t>(clock.tickCount() - t0) >= ModbusStageLimitMs || clock.stopRequested())
            return false;
    }
    return true;
}

// The CRC of the first `length` bytes against the two that follow them (low byte first).
bool crcMatches(const std::vector<std::uint8_t>& frame, std::size_t length)
{
    const std::uint16_t crc = modbusCrc16({frame.data(), length});
    return frame[length] == (crc & 0xFF) && frame[length + 1] == (crc >> 8);
}

} // namespace

ModbusReply exchangeModbus(Port& port, const ModbusRequest& request, Clock& clock)
{
    ModbusReply reply;
    // Old bytes left on the line are dropped so they are not read as the start of this reply.
    port.discardInput();
    if (!port.write(request.data(), request.size())) {
        reply.result = ModbusResult::WriteFailed;
        return reply;
    }
    std::vector<std::uint8_t>& r = reply.received;
    if (!collect(port, r, 4, clock)) {
        reply.result = ModbusResult::NoHeader;
        return reply;
    }
    // The 4 bytes already held are kept; collecting to 5 adds only the second CRC byte, and the
    // CRC covers address, code and exception code.
    if (r[1] & 0x80) {
        reply.exception = true;
        if (!collect(port, r, 5, clock))
            reply.result = ModbusResult::ShortReply;
        else if (!crcMatches(r, 3))
            reply.result = ModbusResult::ChecksumError;
        else {
            reply.result = ModbusResult::ErrorCode;
            reply.exceptionCode = r[2];
        }
        return reply;
    }
    // The request's function code decides the reply's shape, not the code in the reply.
    if (request[1] == ModbusWriteSingle) {
        if (!collect(port, r, request.size(), clock))
            reply.result = ModbusResult::ShortReply;
        else if (!crcMatches(r, 6))
            reply.result = ModbusResult::ChecksumError;
        else
            reply.result = std::equal(r.begin(), r.end(), request.begin()) ? ModbusResult::Ok : ModbusResult::EchoMismatch;
        return reply;
    }
    // A byte count of 4 collects 9 bytes and checks the CRC over the first 7; a count of 250 is
    // taken as 200, collecting 205.
    const std::size_t n = std::min<std::size_t>(r[2], ModbusMaxByteCount);
    if (!collect(port, r, n + 5, clock))
        reply.result = ModbusResult::ShortReply;
    else
        reply.result = crcMatches(r, n + 3) ? ModbusResult::Ok : ModbusResult::ChecksumError;
    return reply;
}

bool modbusReceivedText(const ModbusReply& reply, std::string& text)
{
    // With fewer than 4 bytes the caller's text is left untouched.
    if (reply.received.size() < 4)
        return false;
    text = reply.exception ? modbusPackedHex(reply.received) : modbusSpacedHex(reply.received);
    return true;
}

bool modbusResultMessage(const ModbusReply& reply, Language language, std::string& message)
{
    using namespace FactoryText;
    switch (reply.result) {
    case ModbusResult::Ok: return false;
    case ModbusResult::WriteFailed: message = SendFailed.text(language); break;
    case ModbusResult::NoHeader: message = NoReplyHeader.text(language); break;
    case ModbusResult::ErrorCode: {
        char code[8];
        // An exception code of 2 appends "(02)".
        std::snprintf(code, sizeof code, "(%02X)", reply.exceptionCode);
        message = std::string(ErrorCodeReturned.text(language)) + code;
        break;
    }
    case ModbusResult::ChecksumError: message = ModbusChecksumError.text(language); break;
    case ModbusResult::ShortReply: message = ModbusShortReply.text(language); break;
    case ModbusResult::EchoMismatch: message = EchoMismatch.text(language); break;
    }
    return true;
}

} // namespace kvtt
