#pragma once
// A simulated board (pack model, factory registers, Modbus responder) behind a scripted port,
// so that core sequences run against the board's real register handlers on a fake clock.
#include "Board.h"
#include "FactoryRegisters.h"
#include "ModbusResponder.h"
#include "PackModel.h"

#include "protocol/BmsProtocol.h"
#include "support/ScriptedPort.h"

#include <cstdint>
#include <vector>

namespace kvtt::test {

struct SimulatedBoard {
    explicit SimulatedBoard(sim::FactoryOptions options = {}) : registers(model, std::move(options))
    {
        model.install(board);
        registers.install(board);
        modbus.install(board);
        port.responder = [this](const std::vector<std::uint8_t>& request) {
            sim::Bytes in = request, out;
            board.consume(in, out, faults);
            return out;
        };
        port.open(1, 9600, 0);
    }

    // The (register, word) of every 16-bit write the tool sent, in order.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> wordWrites() const
    {
        std::vector<std::pair<std::uint8_t, std::uint16_t>> writes;
        for (const auto& frame : port.written)
            if (frame.size() == 9 && frame[1] == CommandWrite && frame[3] == 2)
                writes.emplace_back(frame[2], static_cast<std::uint16_t>(frame[4] << 8 | frame[5]));
        return writes;
    }

    FakeClock clock;
    ScriptedPort port{&clock};
    sim::Faults faults;
    sim::Board board;
    sim::PackModel model{sim::PackOptions{}};
    sim::FactoryRegisters registers;
    sim::ModbusResponder modbus{3};
};

} // namespace kvtt::test
