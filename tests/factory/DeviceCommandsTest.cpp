/*
 * Drives runDeviceCommand and enterShipMode against a SimulatedBoard, which supplies a port, a
 * clock and fault settings, and checks the register and word pairs it records in write order.
 * Every command except ship mode begins by writing 0x3A5C to register 0x00. Capacity edits, MOS
 * control and ExitMode end with a write to 0x01, while the balance commands leave setup mode on.
 * Fault settings make the board refuse a register or stay silent on it, which shows which writes
 * still follow a failure.
 */
#include "factory/DeviceCommands.h"

#include "factory/BoardFixture.h"

#include <gtest/gtest.h>

using namespace kvtt;
using kvtt::test::SimulatedBoard;
using Writes = std::vector<std::pair<std::uint8_t, std::uint16_t>>;

TEST(DeviceCommands, EachCommandSendsItsWordsInOrder)
{
    struct Case {
        DeviceCommandRequest request;
        Writes writes;
    };
    // The capacity word is the mAh value divided by ten with the remainder dropped: 1234 gives
    // 123, 655350 gives 65535 and 9 gives 0. The two MOS flags set bits 0 and 1 of the 0xE1 word,
    // so true,true is 3 and false,true is 2. The three balance modes write 1, 2 and 3 to 0xE2.
    const Case cases[] = {
        {{DeviceCommand::EditCapacity, 1234}, {{0x00, 0x3A5C}, {0xE0, 123}, {0x01, 0}}},
        {{DeviceCommand::EditCapacity, 655350}, {{0x00, 0x3A5C}, {0xE0, 65535}, {0x01, 0}}},
        {{DeviceCommand::EditCapacity, 9}, {{0x00, 0x3A5C}, {0xE0, 0}, {0x01, 0}}},
        {{DeviceCommand::MosControl, 0, true, true}, {{0x00, 0x3A5C}, {0xE1, 3}, {0x01, 0}}},
        {{DeviceCommand::MosControl, 0, false, false}, {{0x00, 0x3A5C}, {0xE1, 0}, {0x01, 0}}},
        {{DeviceCommand::MosControl, 0, false, true}, {{0x00, 0x3A5C}, {0xE1, 2}, {0x01, 0}}},
        {{DeviceCommand::OddBalance}, {{0x00, 0x3A5C}, {0xE2, 1}}},
        {{DeviceCommand::EvenBalance}, {{0x00, 0x3A5C}, {0xE2, 2}}},
        {{DeviceCommand::CloseAll}, {{0x00, 0x3A5C}, {0xE2, 3}}},
        {{DeviceCommand::ExitMode}, {{0x00, 0x3A5C}, {0x01, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh board for each case keeps one command's recorded writes and setup state out of
        // the next case.
        SimulatedBoard sim;
        EXPECT_EQ(runDeviceCommand(sim.port, c.request, sim.clock), DeviceCommandOutcome::Succeeded)
            << static_cast<int>(c.request.command);
        EXPECT_EQ(sim.wordWrites(), c.writes) << static_cast<int>(c.request.command) << " " << c.request.capacityMah;
    }
}

TEST(DeviceCommands, CapacityLimitIs655350)
{
    // 655350 is the largest value whose tenth, 65535, still fits in a 16-bit word.
    EXPECT_TRUE(capacityInRange(655350));
    EXPECT_FALSE(capacityInRange(655351));
}

TEST(DeviceCommands, BalancingLeavesSetupModeOnAndACapacityEditEntersAndLeavesAgain)
{
    SimulatedBoard sim;
    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::OddBalance}, sim.clock), DeviceCommandOutcome::Succeeded);
    // Setup mode stays on after a balance command. The following edit still sends its own setup
    // word and then clears setup mode with the 0x01 write.
    EXPECT_TRUE(sim.board.setupMode());
    EXPECT_EQ(sim.model.balanceMode, 1);

    ASSERT_EQ(runDeviceCommand(sim.port, {DeviceCommand::EditCapacity, 50000}, sim.clock), DeviceCommandOutcome::Succeeded);
    EXPECT_FALSE(sim.board.setupMode());
    // 50000 mAh reaches the model as 5000, the same divide-by-ten as the word written.
    EXPECT_EQ(sim.model.remainingCapacity, 5000);
    EXPECT_EQ(sim.wordWrites(), (Writes{{0x00, 0x3A5C}, {0xE2, 1}, {0x00, 0x3A5C}, {0xE0, 5000}, {0x01, 0}}));
}

TEST(DeviceCommands, SetupRefusedSendsNothingElseAndAFailedCommandStillLeavesSetupMode)
{
    SimulatedBoard refusing;
    // Refusing register 0x00 makes the setup write fail, and nothing is sent after it, not even
    // the exit write.
    refusing.faults.refuse = {0x00};
    EXPECT_EQ(runDeviceCommand(refusing.port, {DeviceCommand::EditCapacity, 1000}, refusing.clock),
              DeviceCommandOutcome::SetupRefused);
    EXPECT_EQ(refusing.wordWrites(), (Writes{{0x00, 0x3A5C}}));

    SimulatedBoard failing;
    // A silent 0xE1 fails the command, but the 0x01 write is still sent and setup mode ends.
    failing.faults.mute = {0xE1};
    EXPECT_EQ(runDeviceCommand(failing.port, {DeviceCommand::MosControl, 0, true, false}, failing.clock),
              DeviceCommandOutcome::Failed);
    EXPECT_EQ(failing.wordWrites(), (Writes{{0x00, 0x3A5C}, {0xE1, 1}, {0x01, 0}}));
    EXPECT_FALSE(failing.board.setupMode());
}

TEST(DeviceCommands, ShipModeIsOneWriteWithoutSetupModeAndTheBoardThenSleeps)
{
    SimulatedBoard sim;
    // Ship mode is a single word written to 0xE3 with no setup write first. Afterwards the board
    // no longer accepts setup, so ExitMode is refused.
    EXPECT_TRUE(enterShipMode(sim.port, sim.clock));
    EXPECT_EQ(sim.wordWrites(), (Writes{{0xE3, 0x5D17}}));
    EXPECT_TRUE(sim.registers.shipMode());
    EXPECT_EQ(runDeviceCommand(sim.port, {DeviceCommand::ExitMode}, sim.clock), DeviceCommandOutcome::SetupRefused);

    // With a charger attached, ExitMode still succeeds after ship mode and clears the ship mode
    // flag.
    sim::FactoryOptions onCharger;
    onCharger.charger = true;
    SimulatedBoard charging(onCharger);
    ASSERT_TRUE(enterShipMode(charging.port, charging.clock));
    EXPECT_EQ(runDeviceCommand(charging.port, {DeviceCommand::ExitMode}, charging.clock), DeviceCommandOutcome::Succeeded);
    EXPECT_FALSE(charging.registers.shipMode());
}
