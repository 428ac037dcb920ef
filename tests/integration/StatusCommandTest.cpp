// kvtt status / monitor against kvtt-sim on a real pseudo-terminal.
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include "protocol/SerialPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kvtt;
using kvtt::test::runProgram;
using kvtt::test::SimProcess;

namespace {

// Puts --device with the sim's path after the caller's arguments.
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
    // 16 cells, 4 sensors and a hardware version, checked one by one below.
    SimProcess sim({"--cells", "16", "--sensors", "4", "--hardware-version", "HW-TEST-1"});
    ASSERT_FALSE(sim.devicePath().empty());
    const auto r = kvttOn(sim, {"status", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Parsed with exceptions on: output that is not JSON ends the test here.
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["cellCount"], 16);
    EXPECT_EQ(j["cellVoltages"].size(), 16u);
    EXPECT_EQ(j["temperatures"].size(), 4u);
    EXPECT_EQ(j["hardwareVersion"], "HW-TEST-1");
    EXPECT_TRUE(j["balanceFlags"].is_number());
    int sum = 0;
    for (int mv : j["cellVoltages"])
        sum += mv;
    // The total is compared in tenths of the cell sum, with integer division: 16 cells at 3300
    // give 52800 / 10 = 5280, within 1.
    EXPECT_NEAR(j["totalVoltage"].get<int>(), sum / 10, 1);
    // Every raw temperature must lie strictly between 2731 and 3531; 2981 passes.
    for (int raw : j["temperatures"]) {
        EXPECT_GT(raw, 2731);
        EXPECT_LT(raw, 2731 + 800);
    }
}

TEST(StatusCommand, ReplyTimingFaultsAreOvercome)
{
    // Replies in pieces, and replies late but inside the reply limit.
    for (const std::vector<std::string>& faults : {std::vector<std::string>{"--pieces", "15"}, {"--late", "1200"}}) {
        // One sim per fault: replies in 15 pieces, then replies 1200 late.
        SimProcess sim(faults);
        const auto r = kvttOn(sim, {"status", "--json"});
        EXPECT_EQ(r.exitCode, 0) << faults[0] << ": " << r.err;
    }
}

TEST(StatusCommand, BoardsThatGiveNoValidAnswer)
{
    struct Case {
        std::vector<std::string> faults;
        const char* why;
    };
    // Each fault comes with the request and reason that kvtt must name when it gives up.
    const Case cases[] = {{{"--silent"}, "basic information (0x03): no reply"},
                          {{"--refuse", "0x03", "0x04", "0x05"}, "cell voltages (0x04): the board refused the request"},
                          {{"--corrupt-all"}, "hardware version (0x05): checksum error"}};
    for (const auto& c : cases) {
        SimProcess sim(c.faults);
        const auto r = kvttOn(sim, {"status"});
        // Exit code 4 means nothing was read, and no value with a unit may be printed.
        EXPECT_EQ(r.exitCode, 4) << c.faults[0];
        EXPECT_NE(r.err.find("no reading from the board"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(sim.devicePath()), std::string::npos) << "the message names the port";
        EXPECT_EQ(r.out.find(" V"), std::string::npos) << "no value shown: " << r.out;
    }
}

TEST(StatusCommand, APartialReadingShowsOnlyWhatWasReadAndHasItsOwnExitCode)
{
    {
        // Refusing only 0x05 still leaves the voltages readable, giving exit code 5 and a "Not
        // read" line.
        SimProcess sim({"--refuse", "0x05"});
        const auto r = kvttOn(sim, {"status"});
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.out.find("Not read:            hardware version (0x05): the board refused the request"),
                  std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Pack voltage:"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("a partial reading"), std::string::npos) << r.err;
    }
    {
        // The cell voltages time out: null, never the zeros the record holds, and listed.
        SimProcess sim({"--mute", "0x04"});
        const auto r = kvttOn(sim, {"status", "--json"});
        EXPECT_EQ(r.exitCode, 5) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_TRUE(j["cellVoltages"].is_null()) << j;
        EXPECT_TRUE(j["totalVoltage"].is_number()) << j;
        // The failed list names the request, its register and the reason, exactly.
        EXPECT_EQ(j["failed"], (nlohmann::json::array({{{"request", "cellVoltages"}, {"register", 4}, {"reason", "noReply"}}})));
    }
}

TEST(StatusCommand, AMonitoredPackWithAFailingRequestShowsAndLogsNoOldValue)
{
    SimProcess sim({"--mute", "0x04", "--cells", "4", "--sensors", "2"});
    test::ScratchDir dir;
    const std::string log = dir.file("pack.xls");
    // Two monitor cycles 100 apart, logging every row to the file.
    const auto r = kvttOn(sim, {"monitor", "--count", "2", "--interval", "100", "--log", log});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.out.find("#2  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cells -  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[not read: cell voltages (0x04): no reply"), std::string::npos) << r.out;
    // Date, time, voltage, current, then four empty cell columns and the empty average,
    // highest and lowest: the row holds what was read and nothing else.
    const std::string text = test::readWholeFile(log);
    // Skips the header line ending in CRLF and takes the first data row.
    const auto rowStart = text.find("\r\n") + 2;
    const std::string row = text.substr(rowStart, text.find("\r\n", rowStart) - rowStart);
    std::vector<std::string> fields;
    // Splits on tabs; text after the last tab is not kept, so the field count is a lower bound.
    for (std::size_t start = 0, end; (end = row.find('\t', start)) != std::string::npos; start = end + 1)
        fields.push_back(row.substr(start, end - start));
    // More than 11 fields are needed so that indices 4 to 10 exist.
    ASSERT_GT(fields.size(), 11u) << row;
    EXPECT_NE(fields[2].find('V'), std::string::npos) << row;
    // Columns 4 to 10 are the four cells plus average, highest and lowest: 7 empty fields.
    for (std::size_t i = 4; i < 11; ++i)
        EXPECT_EQ(fields[i], "") << "column " << i << " of " << row;
}

TEST(StatusCommand, PortHeldByAnotherProgramCannotBeOpened)
{
    SimProcess sim;
    SerialPort holder;
    // Another handle holds the port open first, so kvtt must fail with exit code 3.
    ASSERT_TRUE(holder.openDevice(sim.devicePath(), 9600, 0));
    const auto r = kvttOn(sim, {"status"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST(StatusCommand, SimulatorKeepsServingAcrossReopens)
{
    SimProcess sim;
    // Three cycles open the port again each time; the sim must answer all of them.
    const auto r = kvttOn(sim, {"monitor", "--count", "3", "--interval", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("#3  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no reading"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not read"), std::string::npos) << r.out;
}

TEST(StatusCommand, AMonitorCycleThatReadsNothingSaysSoAndWhy)
{
    SimProcess sim({"--silent"});
    const auto r = kvttOn(sim, {"monitor", "--count", "1"});
    // With a silent board, exit code 4 and the cycle line names each failed request.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("#1  no reading: basic information (0x03): no reply; cell voltages (0x04): no reply"),
              std::string::npos) << r.out;
}

TEST(StatusCommand, BadPortNamesAreRefusedClearly)
{
    // A port name outside COM1 to COM256 is refused with exit code 2 before any port is opened.
    const auto r = runProgram({KVTT_CLI_PATH, "status", "--port", "COMX"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("COM1 to COM256"), std::string::npos) << r.err;
}
