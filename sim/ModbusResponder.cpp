/*
 * Answers Modbus RTU requests that reach the board's line as foreign frames. serve decides whether
 * the bytes in front are an 8-byte request for this address or a broadcast and checks its CRC.
 * answer then reads or writes the public register array and appends the reply, with its own CRC,
 * to the output.
 */
#include "ModbusResponder.h"

#include "factory/ModbusFrame.h"
#include "protocol/BmsProtocol.h"

namespace kvtt::sim {
namespace {

constexpr std::size_t RequestSize = 8;

// Low CRC byte first, as RTU sends it; `from` keeps output already queued before this reply out of
// the sum.
void appendCrc(Bytes& frame, std::size_t from)
{
    const std::uint16_t crc = modbusCrc16({frame.data() + from, frame.size() - from});
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace

ModbusResponder::ModbusResponder(std::uint8_t address) : address_(address)
{
    for (std::uint16_t r = 0; r < RegisterCount; ++r)
        registers[r] = static_cast<std::uint16_t>(100 + r);
}

void ModbusResponder::install(Board& board)
{
    board.setForeignFrames([this](std::span<const std::uint8_t> input, Bytes& output) { return serve(input, output); });
}

std::size_t ModbusResponder::serve(std::span<const std::uint8_t> input, Bytes& output)
{
    // Claims nothing for empty input, the board's own frame start or another address.
    if (input.empty() || input[0] == FrameStart || (input[0] != address_ && input[0] != 0))
        return 0;
    // The address fits but the request is not all here yet.
    if (input.size() < RequestSize)
        return Board::NeedMoreBytes;
    const std::uint16_t crc = modbusCrc16(input.first(6));
    if (input[6] != (crc & 0xFF) || input[7] != (crc >> 8))
        return 0; // not a request after all (or a damaged one): no answer
    answer(input.first(RequestSize), output);
    return RequestSize;
}

void ModbusResponder::answer(std::span<const std::uint8_t> request, Bytes& output)
{
    const bool broadcast = request[0] == 0;
    const std::uint8_t code = request[1];
    const auto reg = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    const auto value = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
    const std::size_t start = output.size();
    auto exception = [&](std::uint8_t exceptionCode) {
        output.insert(output.end(), {address_, static_cast<std::uint8_t>(code | 0x80), exceptionCode});
        appendCrc(output, start);
    };
    if (code == ModbusReadHolding) {
        if (broadcast)
            return;
        // The count is checked before the address: register 60 with count 5 passes here, then 5 >
        // 64 - 60 gives IllegalAddress.
        if (value < 1 || value > 125)
            return exception(IllegalValue);
        if (reg >= RegisterCount || value > RegisterCount - reg)
            return exception(IllegalAddress);
        // The byte count is twice the register count, and each register goes out high byte first.
        output.insert(output.end(), {address_, code, static_cast<std::uint8_t>(value * 2)});
        for (std::uint16_t r = reg; r < reg + value; ++r) {
            output.push_back(static_cast<std::uint8_t>(registers[r] >> 8));
            output.push_back(static_cast<std::uint8_t>(registers[r] & 0xFF));
        }
        appendCrc(output, start);
        return;
    }
    if (code == ModbusWriteSingle) {
        if (reg >= RegisterCount) {
            if (!broadcast)
                exception(IllegalAddress);
            return;
        }
        registers[reg] = value;
        if (!broadcast)
            output.insert(output.end(), request.begin(), request.end());
        return;
    }
    // Any other function code gets IllegalFunction, except on a broadcast.
    if (!broadcast)
        exception(IllegalFunction);
}

} // namespace kvtt::sim
