/*
 * Tests calibration input parsing, the current-direction checks and the live value texts. It also
 * runs whole calibrations against simulated board register handlers over a scripted port driven by
 * a fake clock. The fixture passes every frame a run sends to the board model and records it as
 * short text with its clock tick. That lets tests compare the exact sequence: setup entry, the
 * mask read (R2E), the calibration writes and the setup exit. Per-register faults make the board
 * refuse, ignore or corrupt chosen replies.
 */
#include "calibration/CalibrationRequest.h"

#include "CalibrationRegisters.h"
#include "PackModel.h"
#include "ParameterRegisters.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

#include "support/FakeClock.h"
#include "support/ScriptedPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kvtt {
namespace {

using test::FakeClock;
using test::ScriptedPort;

TEST(TemperatureEntry, ReadsTenthsOfADegreeAsTheBoardExpects)
{
    // Digits beyond the first decimal are dropped, not rounded ("25.37" gives 253), and anything
    // unreadable stops the number where it begins.
    const struct {
        const char* text;
        std::int32_t tenths;
    } cases[] = {
        {"25.37", 253}, {"-10.5", -105}, {"-0.5", -5}, {"abc", 0},   {"0", 0},        {"25", 250},
        {"25.", 250},   {"25.x7", 250},  {"+3.2", 32}, {" 7.5", 75}, {"12abc", 120},  {"-abc", 0},
        {".5", 5},      {"-", 0},        {"", 0},      {"-273.1", -2731},
        {"99999999999999999999.9", 999999999}, // held, never overflowing
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTemperatureEntry(c.text), c.tenths) << "'" << c.text << "'";
    // The register takes 0.1 K in 16 bits.
    EXPECT_TRUE(temperatureInRange(-2731));
    EXPECT_FALSE(temperatureInRange(-2732));
    EXPECT_TRUE(temperatureInRange(0xFFFF - 2731));
    EXPECT_FALSE(temperatureInRange(0xFFFF - 2730));
    EXPECT_EQ(temperatureRegisterValue(253), 2984);
    EXPECT_EQ(temperatureRegisterValue(-105), 2626);
}

TEST(UnsignedEntry, TakesDigitsUpToTheLimitAndRefusesEverythingElse)
{
    const struct {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"3312", true, 3312}, {" 42 ", true, 42}, {"", true, 0},       {"65535", true, 65535},
        {"65536", false, 0},  {"-1", false, 0},   {"12a", false, 0},   {"3.3", false, 0},
        {"+5", false, 0},     {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 7;
        EXPECT_EQ(parseUnsignedEntry(c.text, 65535, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : 7u) << "'" << c.text << "'"; // a refusal leaves the value
    }
}

TEST(CurrentChecks, ReferenceAndDirection)
{
    using R = CurrentRefusal;
    const std::optional<std::int32_t> none;
    // A charge reference of 99 is refused as zero current but 100 is accepted, while any nonzero
    // discharge reference passes. A live current of -10 counts as discharging.
    EXPECT_EQ(checkChargeCalibration(99, none), R::ZeroCurrent);
    EXPECT_EQ(checkChargeCalibration(100, none), R::None);
    EXPECT_EQ(checkChargeCalibration(5000, -10), R::Discharging);
    EXPECT_EQ(checkChargeCalibration(5000, 0), R::None);
    EXPECT_EQ(checkDischargeCalibration(0, none), R::ZeroCurrent);
    EXPECT_EQ(checkDischargeCalibration(1, none), R::None);
    EXPECT_EQ(checkDischargeCalibration(5000, 100), R::None);
    // A live current of 100 still passes a discharge calibration and 110 is refused as charging.
    EXPECT_EQ(checkDischargeCalibration(5000, 110), R::Charging);
    EXPECT_EQ(checkDischargeCalibration(5000, -3000), R::None);
    // Without a live value the direction is not known and not held against the request.
    EXPECT_EQ(checkDischargeCalibration(5000, none), R::None);
    EXPECT_STREQ(currentRefusalText(R::ZeroCurrent).en, "0 current calibration must not be used");
}

TEST(LiveForms, CellsTemperaturesAndCurrent)
{
    EXPECT_EQ(liveCellText(3312), "3312mV");
    // Text is register minus 2731 in tenths: 2981 gives 25.0C and 2726 gives -0.5C.
    EXPECT_EQ(liveTemperatureText(2981), "25.0C");
    EXPECT_EQ(liveTemperatureText(2631), "-10.0C");
    EXPECT_EQ(liveTemperatureText(2726), "-0.5C");
    PackStatus s;
    // 0xFF38 is -200 as a signed 16-bit value, which times 10 gives -2000 mA; 0x00C8 is 200,
    // giving 2000 mA.
    s.current = 0xFF38;
    EXPECT_EQ(liveCurrentMilliamps(s), -2000);
    s.current = 0x00C8;
    EXPECT_EQ(liveCurrentMilliamps(s), 2000);
}

// A calibration run against the simulated board's own register handlers, on a scripted
// port with a fake clock: every frame the run sends is answered by the board model.
class CalibrationRunTest : public ::testing::Test {
protected:
    FakeClock clock;
    ScriptedPort port{&clock};
    sim::Board board;
    // 13 cells and 3 temperature sensors. The calibration registers read the fitted-sensor mask
    // through ntcWord, so a test that changes the mask is seen at once.
    sim::PackModel pack{sim::PackOptions{.cells = 13, .sensors = 3}};
    sim::ParameterRegisters parameters;
    sim::CalibrationRegisters calibration{pack, [this] { return ntcWord(); }};
    sim::Faults faults;
    std::vector<std::string> sent;          // "W00=3A5C", "R2E", ...
    std::vector<std::uint32_t> sentAt;      // fake-clock tick of each frame

    // A reference into the parameter words, so writing it changes what the board reports as fitted
    // sensors.
    std::uint16_t& ntcWord() { return parameters.words[Reg::NtcConfiguration - Reg::FirstParameter]; }

    void SetUp() override
    {
        pack.install(board);
        parameters.install(board);
        calibration.install(board);
        // By default all three sensors are fitted.
        ntcWord() = 0b111;
        port.open(1, 9600, OneStopBit);
        port.responder = [this](const std::vector<std::uint8_t>& frame) {
            char text[16];
            // Byte 1 is the command and byte 2 the register. For a write, bytes 4 and 5 are the
            // word, high byte first.
            if (frame[1] == CommandRead)
                std::snprintf(text, sizeof text, "R%02X", frame[2]);
            else
                std::snprintf(text, sizeof text, "W%02X=%02X%02X", frame[2], frame[4], frame[5]);
            sent.emplace_back(text);
            sentAt.push_back(clock.now);
            sim::Bytes in(frame.begin(), frame.end()), out;
            // The current faults apply to each frame as it arrives.
            board.consume(in, out, faults);
            return std::vector<std::uint8_t>(out.begin(), out.end());
        };
    }

    std::uint16_t reportedCell(int cell) const
    {
        const auto b = pack.cellVoltages();
        // Two big-endian bytes per cell, with cells numbered from 1.
        return static_cast<std::uint16_t>(b[2 * (cell - 1)] << 8 | b[2 * (cell - 1) + 1]);
    }
    std::uint16_t reportedTemperature(int row) const
    {
        const auto b = pack.basicInfo();
        // Temperatures start at byte 23, two big-endian bytes per row.
        return static_cast<std::uint16_t>(b[23 + 2 * row] << 8 | b[24 + 2 * row]);
    }
};

TEST_F(CalibrationRunTest, WritesCellsThenTheFieldsOfFittedSensorsInsideTheSetupBracket)
{
    ntcWord() = 0b00000101; // sensors 1 and 3 fitted
    CalibrationJob job;
    // Index 2 is cell 3, written to register B2; 3312 is 0x0CF0 and 3298 is 0x0CE2.
    job.cellTargets[2] = 3312;
    job.cellTargets[6] = 3298;
    job.temperatureTargets[0] = parseTemperatureEntry("25.37");
    job.temperatureTargets[1] = parseTemperatureEntry("-10.5");
    // Fields are given to fitted sensors in order. Field 0 goes to sensor 1 (D0) and field 1 to
    // sensor 3 (D2), as 2984 = 0x0BA8 and 2626 = 0x0A42, and field 2 is dropped.
    job.temperatureTargets[2] = 300; // a third field, but only two sensors are fitted

    const auto out = runCalibration(port, job, clock);

    EXPECT_EQ(sent, (std::vector<std::string>{"W00=3A5C", "R2E", "WB2=0CF0", "WB6=0CE2", "WD0=0BA8", "WD2=0A42",
                                              "W01=2828"}));
    EXPECT_TRUE(out.successful());
    EXPECT_EQ(out.writeCount, 4);
    EXPECT_EQ(out.sensorMask, 0b101);
    EXPECT_STREQ(calibrationResultText(out).en, "Calibration successful!");
    // The pause after the setup-mode entry and after its exit.
    EXPECT_GT(sentAt[1] - sentAt[0], SetupSettleMs);
    EXPECT_GT(clock.now - sentAt.back(), ExitSettleMs);
    // The board reads the references now: sensor 3 is the second one it reports.
    EXPECT_EQ(reportedCell(3), 3312);
    EXPECT_EQ(reportedCell(7), 3298);
    EXPECT_EQ(reportedTemperature(0), 2984);
    EXPECT_EQ(reportedTemperature(1), 2626);
}

TEST_F(CalibrationRunTest, CurrentPointsWriteTheirRegister)
{
    const struct {
        CalibrationRequest request;
        std::uint32_t charge, discharge;
        const char* frame;
    } cases[] = {
        {CalibrationRequest::IdleCurrent, 5000, 5000, "WAD=0000"},
        {CalibrationRequest::ChargeCurrent, 100, 0, "WAE=000A"},     // mA / 10
        {CalibrationRequest::ChargeCurrent, 12349, 0, "WAE=04D2"},   // the remainder dropped
        {CalibrationRequest::DischargeCurrent, 0, 5, "WAF=0000"},
        {CalibrationRequest::DischargeCurrent, 0, 3000, "WAF=012C"},
    };
    for (const auto& c : cases) {
        sent.clear();
        CalibrationJob job;
        job.request = c.request;
        job.cellTargets[0] = 3300; // cell and sensor entries do not go with a current point
        job.temperatureTargets[0] = 250;
        job.chargeReference = c.charge;
        job.dischargeReference = c.discharge;
        const auto out = runCalibration(port, job, clock);
        EXPECT_EQ(sent, (std::vector<std::string>{"W00=3A5C", "R2E", c.frame, "W01=2828"})) << c.frame;
        EXPECT_TRUE(out.successful()) << c.frame;
        EXPECT_EQ(out.writeCount, 1);
    }
}

TEST_F(CalibrationRunTest, ResultCodesNameTheLastFailureAndTheExitIsAlwaysSent)
{
    CalibrationJob cells;
    cells.cellTargets[2] = 3300;
    cells.cellTargets[6] = 3300;
    cells.cellTargets[8] = 3300;
    CalibrationJob cellsAndTemperature = cells;
    cellsAndTemperature.temperatureTargets[0] = 250;
    CalibrationJob temperatureOnly;
    temperatureOnly.temperatureTargets[1] = 250;
    CalibrationJob idle, charge;
    idle.request = CalibrationRequest::IdleCurrent;
    charge.request = CalibrationRequest::ChargeCurrent;
    charge.chargeReference = 1000;
    CalibrationJob nothing;
    nothing.temperatureTargets[5] = 250; // a field beyond the three fitted sensors

    const struct {
        const char* name;
        CalibrationJob job;
        std::set<std::uint8_t> refuse;
        int code;
        int writes;
        const char* message;
    } cases[] = {
        {"cells 3 and 7 fail, 9 succeeds", cells, {0xB2, 0xB6}, 7, 3, "Calibration voltage failure!"},
        {"then a temperature fails", cellsAndTemperature, {0xB2, 0xB6, 0xD0}, 40, 4, "Calibration temperature failed!"},
        {"the exit fails", cells, {0x01}, 255, 3, "Unkown error occured!"},
        {"a cell fails and the exit fails", cells, {0xB2, 0x01}, 255, 3, "Unkown error occured!"},
        {"nothing to write", nothing, {}, 0, 0, "All values are 0, calibration is invalid!"},
        {"no mask, cells asked", cellsAndTemperature, {0x2E}, 3, 0, "Calibration voltage failure!"},
        {"no mask, temperatures asked", temperatureOnly, {0x2E}, 40, 0, "Calibration temperature failed!"},
        {"no mask, idle", idle, {0x2E}, 41, 0, "Calibration idle current failed"},
        {"no mask, charge", charge, {0x2E}, 42, 0, "Calibration charging current failed"},
        {"idle refused", idle, {0xAD}, 41, 1, "Calibration idle current failed"},
        {"charge refused", charge, {0xAE}, 42, 1, "Calibration charging current failed"},
    };
    for (const auto& c : cases) {
        sent.clear();
        faults.refuse = c.refuse;
        const auto out = runCalibration(port, c.job, clock);
        EXPECT_TRUE(out.setupEntered) << c.name;
        EXPECT_EQ(static_cast<int>(out.result), c.code) << c.name;
        EXPECT_EQ(out.writeCount, c.writes) << c.name;
        EXPECT_STREQ(calibrationResultText(out).en, c.message) << c.name;
        EXPECT_FALSE(out.successful()) << c.name;
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "W00=3A5C") << c.name;
        EXPECT_EQ(sent.back(), "W01=2828") << c.name;
        // Around the writes come the entry, the mask read and the exit: three frames more than the
        // writes.
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.writes) + 3) << c.name;
    }
}

TEST_F(CalibrationRunTest, ABoardThatRefusesSetupModeGetsNothingElse)
{
    // The setup entry is refused, left unanswered or corrupted in turn, and in each case the run
    // sends nothing after it, not even the exit.
    for (auto fault : {&sim::Faults::refuse, &sim::Faults::mute, &sim::Faults::corrupt}) {
        sent.clear();
        // Reset so that only this iteration's single fault applies.
        faults = {};
        (faults.*fault).insert(Reg::EnterSetup);
        CalibrationJob job;
        job.cellTargets[0] = 3300;
        const auto out = runCalibration(port, job, clock);
        EXPECT_FALSE(out.setupEntered);
        EXPECT_FALSE(out.successful());
        EXPECT_EQ(sent, std::vector<std::string>{"W00=3A5C"});
    }
}

TEST_F(CalibrationRunTest, TheSimulatedBoardTakesCalibrationOnlyInSetupModeAndMovesTheCurrent)
{
    // Outside setup mode every calibration register refuses.
    for (std::uint8_t reg : {Reg::NtcConfiguration, Reg::IdleCurrentCalibration, Reg::FirstCellCalibration,
                             Reg::FirstTemperatureCalibration}) {
        if (reg == Reg::NtcConfiguration) {
            std::uint32_t v = 0;
            EXPECT_FALSE(readWord(port, reg, v, clock));
        } else {
            EXPECT_FALSE(writeWord(port, reg, 0, clock)) << int(reg);
        }
    }
    ASSERT_TRUE(enterFactoryMode(port, clock));
    auto current = [&] {
        const auto b = pack.basicInfo();
        // Bytes 2 and 3 of the basic info hold the current as a signed big-endian word.
        return static_cast<std::int16_t>(b[2] << 8 | b[3]);
    };
    // A charge point sets the reported current positive, a discharge point sets it negative, and
    // the idle point sets it to zero.
    EXPECT_TRUE(writeWord(port, Reg::ChargeCurrentCalibration, 500, clock));
    EXPECT_EQ(current(), 500);
    EXPECT_TRUE(writeWord(port, Reg::DischargeCurrentCalibration, 300, clock));
    EXPECT_EQ(current(), -300);
    EXPECT_TRUE(writeWord(port, Reg::IdleCurrentCalibration, 0, clock));
    EXPECT_EQ(current(), 0);
    // A cell the pack does not have, a sensor that is not fitted.
    EXPECT_FALSE(writeWord(port, Reg::FirstCellCalibration + 13, 3300, clock));
    // Mask 0b011 leaves sensor 3 unfitted, so its register (offset 2) refuses.
    ntcWord() = 0b011;
    EXPECT_FALSE(writeWord(port, Reg::FirstTemperatureCalibration + 2, 2981, clock));
}

} // namespace
} // namespace kvtt
