#pragma once
#include "Board.h"

#include <array>
#include <cstdint>
#include <span>

namespace kvtt::sim {

// A Modbus RTU device sharing the board's serial line: answers requests for its address with
// 0x03 (read holding registers) and 0x06 (write single register) over 64 holding registers
// (0x0000..0x003F, register r starting at 100 + r); a bad register, count or function code
// gets an exception reply; a request with a wrong CRC or for another address gets nothing.
// Address 0 is a broadcast: writes are done, nothing is answered.
class ModbusResponder {
public:
    static constexpr std::uint16_t RegisterCount = 64;
    static constexpr std::uint8_t IllegalFunction = 0x01;
    static constexpr std::uint8_t IllegalAddress = 0x02;
    static constexpr std::uint8_t IllegalValue = 0x03;

    // `address` 1..247; the board's own frame start (0xDD) cannot be one.
    explicit ModbusResponder(std::uint8_t address);

    void install(Board& board);

    // The line hook: see Board::ForeignFrames.
    std::size_t serve(std::span<const std::uint8_t> input, Bytes& output);

    std::uint8_t address() const { return address_; }
    std::array<std::uint16_t, RegisterCount> registers{};

private:
    void answer(std::span<const std::uint8_t> request, Bytes& output);

    std::uint8_t address_;
};

} // namespace kvtt::sim
