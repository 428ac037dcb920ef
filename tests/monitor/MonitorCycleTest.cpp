/*
 * Runs one monitor cycle against a scripted port whose every write is consumed by the simulated
 * board's frame layer, with `faults` deciding which registers stay silent or are refused. run()
 * opens COM 5 at 9600, reads into the fixture's status and state, records the state at each
 * stateChanged report, and counts cycleDone reports. status keeps its values between runs in one
 * test, so a later run can be checked against what an earlier one read. The tests cover the read
 * order and pauses, partial answers, stale marking after a failed read, cycles without usable
 * data, a silent board, and a port that will not open.
 */
#include "monitor/MonitorCycle.h"

#include "Board.h"
#include "support/ScriptedPort.h"

#include <gtest/gtest.h>

#include <set>

using namespace kvtt;
using kvtt::test::FakeClock;
using kvtt::test::ScriptedPort;

namespace {

// A scripted port answered by the simulated board's frame layer.
struct CycleTest : ::testing::Test {
    // The port and the cycle share this clock, so pauses are recorded in clock.sleeps rather than
    // waited out.
    FakeClock clock;
    ScriptedPort port{&clock};
    sim::Board board;
    sim::Faults faults;
    // Written by runMonitorCycle and read by the stateChanged report, so reportedStates holds the
    // state as each report saw it.
    std::atomic<std::int32_t> state{0};
    std::vector<std::int32_t> reportedStates;
    int cycleDone = 0;
    // Shared between runs within a test, so a failed read is judged against what the previous run
    // filled in.
    PackStatus status;

    void SetUp() override
    {
        // A 27-byte reply: bytes 0 and 1 are 0x1388 = 5000, which becomes totalVoltage; byte 21
        // gives 4 cells and byte 22 gives 2 sensors, followed by two big-endian words.
        board.onRead(0x03, [] {
            sim::Bytes b(23 + 4, 0);
            b[0] = 0x13; b[1] = 0x88; // 50.00 V
            b[21] = 4;                // cells
            b[22] = 2;                // sensors
            b[23] = 0x0B; b[24] = 0xA5; b[25] = 0x0B; b[26] = 0xA6;
            return std::optional<sim::Bytes>(b);
        });
        // Four big-endian words, 0x0CE4 to 0x0CE7, i.e. 3300 to 3303, become cellVoltages[0] to
        // [3].
        board.onRead(0x04, [] { return std::optional<sim::Bytes>({0x0C, 0xE4, 0x0C, 0xE5, 0x0C, 0xE6, 0x0C, 0xE7}); });
        board.onRead(0x05, [] { return std::optional<sim::Bytes>({'H', 'W', '1'}); });
        // Each request goes to board.consume with the current faults, so changing faults between
        // runs changes the answers the next run gets.
        port.responder = [this](const std::vector<std::uint8_t>& request) {
            sim::Bytes in(request), out;
            board.consume(in, out, faults);
            return out;
        };
    }

    MonitorCycleResult run()
    {
        MonitorReports reports;
        reports.stateChanged = [this] { reportedStates.push_back(state.load()); };
        reports.cycleDone = [this](const MonitorCycleResult&) {
            ++cycleDone;
            EXPECT_TRUE(port.isOpen()); // reported before the port is closed
        };
        return runMonitorCycle(port, 5, 9600, status, state, reports, clock);
    }
};

} // namespace

// The third byte of each written request is the register, so the three reads must go out as 0x03,
// 0x04, 0x05; the first recorded pause is 100.
TEST_F(CycleTest, ReadsTheThreeRegistersInOrderWithThePauses)
{
    const auto r = run();
    EXPECT_TRUE(r.basicInfo && r.cellVoltages && r.hardwareVersion);
    EXPECT_EQ(port.openedCom, 5);
    EXPECT_EQ(port.stopBits, 0);
    ASSERT_EQ(port.written.size(), 3u);
    EXPECT_EQ(port.written[0][2], 0x03);
    EXPECT_EQ(port.written[1][2], 0x04);
    EXPECT_EQ(port.written[2][2], 0x05);
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps[0], 100u);
    EXPECT_EQ(reportedStates, (std::vector<std::int32_t>{MonitorReading, MonitorReadOk}));
    EXPECT_EQ(cycleDone, 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(status.totalVoltage, 5000u);
    EXPECT_EQ(status.cellVoltages[3], 3303);
    EXPECT_EQ(hardwareVersionText(status), "HW1");
}

// Cell voltages alone are enough for the cycle to count as answered and for the state to reach
// MonitorReadOk.
TEST_F(CycleTest, OnlyCellVoltagesAnsweredStillCountsAsRead)
{
    status.totalVoltage = 1234;
    faults.mute = {0x03, 0x05};
    const auto r = run();
    EXPECT_FALSE(r.basicInfo);
    EXPECT_TRUE(r.cellVoltages);
    EXPECT_TRUE(r.answered());
    EXPECT_EQ(r.cellVoltageCount, 4u);
    EXPECT_EQ(state.load(), MonitorReadOk);
    EXPECT_EQ(status.totalVoltage, 1234u); // old basic values kept, but not as live ones
    EXPECT_FALSE(status.fresh(StatusPart::BasicInfo));
    EXPECT_EQ(r.failure(StatusPart::BasicInfo), LinkFailure::NoReply);
    EXPECT_EQ(r.failure(StatusPart::HardwareVersion), LinkFailure::NoReply);
    EXPECT_TRUE(status.fresh(StatusPart::CellVoltages));
    EXPECT_EQ(status.cellVoltages[0], 3300);
    EXPECT_EQ(port.written.size(), 3u); // every read is tried
}

// The first run fills every part; the second has 0x04 refused, so cell voltages keep their old
// tick and everRead but are no longer fresh, while basic info gets a newer tick.
TEST_F(CycleTest, WhatAFailedRequestFilledIsMarkedOldWithTheTimeItWasRead)
{
    run();
    const std::uint32_t firstRead = status.part(StatusPart::CellVoltages).tick;
    ASSERT_TRUE(status.fresh(StatusPart::CellVoltages));
    faults.refuse = {0x04};
    const auto r = run();
    EXPECT_EQ(r.failure(StatusPart::CellVoltages), LinkFailure::Refused);
    EXPECT_TRUE(status.fresh(StatusPart::BasicInfo));
    EXPECT_FALSE(status.fresh(StatusPart::CellVoltages));
    EXPECT_TRUE(status.part(StatusPart::CellVoltages).everRead);
    EXPECT_EQ(status.part(StatusPart::CellVoltages).tick, firstRead);
    EXPECT_GT(status.part(StatusPart::BasicInfo).tick, firstRead);
    EXPECT_FALSE(cellFresh(status, 0));
    EXPECT_EQ(cycleFailuresText(r, Language::English), "cell voltages (0x04): the board refused the request");
}

TEST_F(CycleTest, WithoutBasicInformationOrCellVoltagesTheCycleHasNoData)
{
    struct Case {
        const char* name;
        std::set<std::uint8_t> mute;
        bool shortBasicInfo;
    };
    const Case cases[] = {
        {"only the hardware version answered", {0x03, 0x04}, false},
        {"basic information too short, no cell voltages", {0x04}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        faults.mute = c.mute;
        if (c.shortBasicInfo)
            board.onRead(0x03, [] { return std::optional<sim::Bytes>(sim::Bytes(22, 0x13)); });
        // status and the recorded states are reset because the fixture is shared across the cases.
        status = PackStatus{};
        reportedStates.clear();
        const auto r = run();
        EXPECT_FALSE(r.answered());
        EXPECT_FALSE(r.basicInfo);
        EXPECT_EQ(r.failure(StatusPart::BasicInfo), c.shortBasicInfo ? LinkFailure::WrongReply : LinkFailure::NoReply);
        EXPECT_TRUE(r.hardwareVersion);
        // Without basic info or cell voltages the state is reported twice but never moves past
        // MonitorReading.
        EXPECT_EQ(reportedStates, (std::vector<std::int32_t>{MonitorReading, MonitorReading}));
        EXPECT_EQ(status.totalVoltage, 0u);
    }
}

TEST_F(CycleTest, SilentBoardLeavesTheStateAtReading)
{
    faults.silent = true;
    const auto r = run();
    // The port opened, but nothing answered, not even the hardware version.
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.answered() || r.hardwareVersion);
    EXPECT_EQ(reportedStates, (std::vector<std::int32_t>{MonitorReading, MonitorReading}));
    EXPECT_EQ(cycleDone, 1);
}

TEST_F(CycleTest, PortThatWillNotOpen)
{
    port.failOpen = true;
    const auto r = run();
    EXPECT_FALSE(r.opened);
    // Only the open failure is reported: no cycleDone report and no request written.
    EXPECT_EQ(reportedStates, (std::vector<std::int32_t>{MonitorOpenFailed}));
    EXPECT_EQ(cycleDone, 0);
    EXPECT_TRUE(port.written.empty());
}
