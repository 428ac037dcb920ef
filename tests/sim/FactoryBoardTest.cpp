/*
 * Tests the simulated board through the factory tool's own functions, over SimulatedBoard's port
 * and clock. Device commands that switch FETs and balancing show up in the basic information read
 * back from register 0x03. A Modbus responder at address 3 answers register reads and writes with
 * CRC-checked frames or exception replies. It shares the serial line with the board's own frames.
 */
#include "factory/BoardFixture.h"

#include "factory/DeviceCommands.h"
#include "factory/ModbusFrame.h"
#include "monitor/PackStatus.h"

#include <gtest/gtest.h>

using namespace kvtt;
using namespace kvtt::sim;
using kvtt::test::SimulatedBoard;

namespace {

// A failed read is recorded as a non-fatal failure, and the default status is decoded and
// returned.
PackStatus readStatus(SimulatedBoard& sim)
{
    RegisterBlock block{};
    PackStatus status;
    EXPECT_TRUE(readRegister(sim.port, 0x03, block, sim.clock));
    decodeBasicInfo(block, status);
    return status;
}

Bytes modbus(std::uint8_t address, std::uint8_t code, std::uint16_t reg, std::uint16_t value)
{
    const ModbusRequest r = buildModbusRequest(address, code, reg, value);
    return Bytes(r.begin(), r.end());
}

// The CRC goes low byte first, as Modbus RTU sends it.
Bytes withCrc(Bytes frame)
{
    const std::uint16_t crc = modbusCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

} // namespace

TEST(SimFactoryRegisters, SwitchesAndBalancingShowInTheBasicInformation)
{
    SimulatedBoard sim;
    // Outside setup mode the command registers are refused.
    EXPECT_FALSE(writeWord(sim.port, 0xE1, 0x0003, sim.clock));
    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::MosControl, 0, true, false}, sim.clock),
              DeviceCommandOutcome::Succeeded);
    // Only the low two bits are checked: bit 1 set, bit 0 clear.
    EXPECT_EQ(readStatus(sim).fetFlags & 0x03, 0x02);

    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::OddBalance}, sim.clock), DeviceCommandOutcome::Succeeded);
    // 0x1555 sets bits 0, 2, …, 12, that is cells 1 to 13 counting from 1. 0x0AAA below sets bits
    // 1 to 11, cells 2 to 12.
    EXPECT_EQ(readStatus(sim).balanceFlags, 0x1555u) << "cells 1, 3, ..., 13";
    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::EvenBalance}, sim.clock), DeviceCommandOutcome::Succeeded);
    EXPECT_EQ(readStatus(sim).balanceFlags, 0x0AAAu);
    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::CloseAll}, sim.clock), DeviceCommandOutcome::Succeeded);
    EXPECT_EQ(readStatus(sim).balanceFlags, 0u);
    // Balance mode 4 is refused, while mode 3 went to 0xE1 above.
    EXPECT_FALSE(writeWord(sim.port, 0xE2, 4, sim.clock)) << "no such balance mode";
}

TEST(SimModbusResponder, AnswersItsAddressWithRegistersEchoesAndExceptions)
{
    ModbusResponder responder(3);
    struct Case {
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {modbus(3, 3, 0, 2), withCrc({3, 3, 4, 0x00, 100, 0x00, 101})},
        {modbus(3, 6, 63, 0xBEEF), modbus(3, 6, 63, 0xBEEF)},
        {modbus(3, 3, 63, 1), withCrc({3, 3, 2, 0xBE, 0xEF})},
        {modbus(3, 3, 63, 2), withCrc({3, 0x83, ModbusResponder::IllegalAddress})},
        {modbus(3, 3, 0, 0), withCrc({3, 0x83, ModbusResponder::IllegalValue})},
        {modbus(3, 6, 64, 1), withCrc({3, 0x86, ModbusResponder::IllegalAddress})},
        {modbus(3, 4, 0, 1), withCrc({3, 0x84, ModbusResponder::IllegalFunction})},
        {modbus(0, 6, 1, 7), {}},  // broadcast: done, not answered
        {modbus(5, 3, 0, 1), {}},  // another device
    };
    for (const Case& c : cases) {
        Bytes out;
        const std::size_t used = responder.serve(c.request, out);
        EXPECT_EQ(out, c.reply);
        // Each 8-byte request to address 3 or 0 is consumed. A frame for address 5 is left
        // unconsumed, with 0 returned.
        EXPECT_EQ(used, c.request[0] == 5 ? 0u : 8u);
    }
    EXPECT_EQ(responder.registers[1], 7);
    Bytes damaged = modbus(3, 3, 0, 1), out;
    // Flipping a bit in the CRC's high byte makes the request fail its check, so serve returns 0
    // and no reply is sent.
    damaged[7] ^= 1;
    EXPECT_EQ(responder.serve(damaged, out), 0u);
    EXPECT_TRUE(out.empty());
    // Three bytes are too few for a request, so serve asks for more bytes.
    EXPECT_EQ(responder.serve(Bytes{3, 3, 0}, out), Board::NeedMoreBytes);
}

TEST(SimModbusResponder, SharesTheLineWithTheBoardsOwnFrames)
{
    SimulatedBoard sim;
    // A Modbus request, line noise, a board frame and a request in two pieces, in one stream.
    Bytes in = modbus(3, 3, 1, 1), out;
    const Bytes frame = buildReadRequest(0x05), tail = modbus(3, 6, 2, 9);
    in.insert(in.end(), {0x00, 0x7E});
    in.insert(in.end(), frame.begin(), frame.end());
    in.insert(in.end(), tail.begin(), tail.begin() + 5);
    sim.board.consume(in, out);
    in.insert(in.end(), tail.begin() + 5, tail.end());
    sim.board.consume(in, out);
    EXPECT_TRUE(in.empty());

    Bytes expected = withCrc({3, 3, 2, 0x00, 101});
    const Bytes version = Board::reply(0x05, 0, sim.model.hardwareVersion());
    expected.insert(expected.end(), version.begin(), version.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(out, expected);
}
