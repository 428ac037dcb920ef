// kvtt status / monitor against kvtt-sim on a real pseudo-terminal.
#include "support/SimProcess.h"

#include "protocol/SerialPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kvtt;
using kvtt::test::runProgram;
using kvtt::test::SimProcess;

namespace {

test::RunResult kvttOn(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> argv{KVTT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--device");
    argv.push_back(sim.devicePath());
    return runProgram(argv);
}

} // namespace

TEST(StatusCommand, JsonHoldsTheRawValuesOfTheSimulatedPack)
{
    SimProcess sim({"--cells", "16", "--sensors", "4", "--hardware-version", "HW-TEST-1"});
    ASSERT_FALSE(sim.devicePath().empty());
    const auto r = kvttOn(sim, {"status", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["cellCount"], 16);
    EXPECT_EQ(j["cellVoltages"].size(), 16u);
    EXPECT_EQ(j["temperatures"].size(), 4u);
    EXPECT_EQ(j["hardwareVersion"], "HW-TEST-1");
    EXPECT_TRUE(j["balanceFlags"].is_number());
    int sum = 0;
    for (int mv : j["cellVoltages"])
        sum += mv;
    EXPECT_NEAR(j["totalVoltage"].get<int>(), sum / 10, 1);
    for (int raw : j["temperatures"]) {
        EXPECT_GT(raw, 2731);
        EXPECT_LT(raw, 2731 + 800);
    }
}

TEST(StatusCommand, ReplyTimingFaultsAreOvercome)
{
    for (const std::vector<std::string>& faults : {std::vector<std::string>{"--pieces", "15"}, {"--late", "300"}}) {
        SimProcess sim(faults);
        const auto r = kvttOn(sim, {"status", "--json"});
        EXPECT_EQ(r.exitCode, 0) << faults[0] << ": " << r.err;
    }
}

TEST(StatusCommand, BoardsThatGiveNoValidAnswer)
{
    const std::vector<std::string> cases[] = {
        {"--silent"}, {"--refuse", "0x03", "0x04", "0x05"}, {"--corrupt-all"}};
    for (const auto& faults : cases) {
        SimProcess sim(faults);
        const auto r = kvttOn(sim, {"status"});
        EXPECT_EQ(r.exitCode, 4) << faults[0];
        EXPECT_NE(r.err.find("no valid answer"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(sim.devicePath()), std::string::npos) << "the message names the port";
    }
}

TEST(StatusCommand, PartialAnswerIsShownAndSaysWhatIsMissing)
{
    SimProcess sim({"--refuse", "0x05"});
    const auto r = kvttOn(sim, {"status"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Not answered: hardware version (0x05)"), std::string::npos) << r.out;
}

TEST(StatusCommand, PortHeldByAnotherProgramCannotBeOpened)
{
    SimProcess sim;
    SerialPort holder;
    ASSERT_TRUE(holder.openDevice(sim.devicePath(), 9600, 0));
    const auto r = kvttOn(sim, {"status"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST(StatusCommand, SimulatorKeepsServingAcrossReopens)
{
    SimProcess sim;
    const auto r = kvttOn(sim, {"monitor", "--count", "3", "--interval", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("#3  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no answer"), std::string::npos) << r.out;
}

TEST(StatusCommand, MonitorKeepsTheLastValuesWhenACycleGetsNothing)
{
    SimProcess sim({"--silent"});
    const auto r = kvttOn(sim, {"monitor", "--count", "1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("#1  no answer"), std::string::npos) << r.out;
}

TEST(StatusCommand, BadPortNamesAreRefusedClearly)
{
    const auto r = runProgram({KVTT_CLI_PATH, "status", "--port", "COMX"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("COM1 to COM256"), std::string::npos) << r.err;
}
