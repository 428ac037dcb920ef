// kvtt calibrate against kvtt-sim on a real pseudo-terminal.
#include "support/SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kvtt;
using kvtt::test::runProgram;
using kvtt::test::SimProcess;

namespace {

// Runs the command-line program with `args` and then `--device` with the simulator's path, so the
// device option always comes last in the argument list.
test::RunResult kvttOn(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> argv{KVTT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--device");
    argv.push_back(sim.devicePath());
    return runProgram(argv);
}

// Reads the board through `status --json`; on a non-zero exit it records a failure and returns an
// empty JSON value instead of parsing output that is not the expected JSON.
nlohmann::json status(const SimProcess& sim)
{
    const auto r = kvttOn(sim, {"status", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json{};
}

} // namespace

TEST(CalibrateCommand, CellsAndTemperaturesReachTheBoard)
{
    // Thirteen cells and three sensors, so that cells 3 and 7 and sensor 2, used below, all exist.
    SimProcess sim({"--cells", "13", "--sensors", "3"});
    ASSERT_FALSE(sim.devicePath().empty());
    auto r = kvttOn(sim, {"calibrate", "cells", "3=3312", "7=3298", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["resultCode"], 0);
    // One write per N=value pair, so two pairs give a write count of 2.
    EXPECT_EQ(j["writeCount"], 2);
    EXPECT_EQ(j["message"], "Calibration successful!");

    // Without --json the result is a single line of text in the chosen language on stdout.
    r = kvttOn(sim, {"calibrate", "temps", "2=-10.5", "--lang", "zh-CN"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "校准成功!\n");

    // Uncalibrated the simulated cells read above 3600 mV and the sensors above 20 C.
    const auto s = status(sim);
    // Status lists cells and sensors from index 0, so cell 3 is index 2, cell 7 index 6 and NTC2
    // index 1.
    EXPECT_NEAR(s["cellVoltages"][2].get<int>(), 3312, 30);
    EXPECT_NEAR(s["cellVoltages"][6].get<int>(), 3298, 30);
    EXPECT_NEAR(s["temperatures"][1].get<int>(), 2626, 20);
}

TEST(CalibrateCommand, RefusalsAndFailuresExitNonZero)
{
    SimProcess sim({"--refuse", "0xB6"});
    ASSERT_FALSE(sim.devicePath().empty());
    // Exit 2 goes with arguments the command rejects as malformed, out of range or too long; exit
    // 1 goes with values it will not use and with a write the board refuses.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says; // on stdout with --json, else on stderr
    } cases[] = {
        {{"calibrate", "current", "charge", "99"}, 1, "0 current calibration must not be used"},
        {{"calibrate", "current", "discharge", "0"}, 1, "0 current calibration must not be used"},
        {{"calibrate", "cells", "33=3300"}, 2, "N from 1 to 32"},
        {{"calibrate", "cells", "3=70000"}, 2, "Cell3: please enter a whole number from 0 to 65535."},
        {{"calibrate", "temps", "1=abc"}, 2, "NTC1: 'abc' is not a number from -273.1 to 6280.4 (at most one decimal)"},
        {{"calibrate", "temps", "1=25.37"}, 2, "NTC1: '25.37' is not a number from -273.1 to 6280.4"},
        // Read in one pass, not matched by a pattern whose depth grows with the text.
        {{"calibrate", "temps", "1=" + std::string(30000, '7')}, 2, "NTC1: '777777777777777777777777...' is too long"},
        {{"calibrate", "cells", "3=" + std::string(30000, '3')}, 2, "Cell3: '333333333333333333333333...' is too long"},
        {{"calibrate", "cells", "3=0"}, 1, "All values are 0, calibration is invalid!"},
        // Cells 3 and 9 are written, 7 is refused: the code names it.
        {{"calibrate", "cells", "3=3300", "7=3300", "9=3300", "--json", "--lang", "zh-TW"}, 1, "\"resultCode\": 7"},
        {{"calibrate", "cells", "3=3300", "7=3300", "--lang", "zh-TW"}, 1, "校準電壓失敗！"},
    };
    // All cases share one simulator; the expected text only has to appear somewhere in stdout, or
    // in stderr when stdout is empty.
    for (const auto& c : cases) {
        const auto r = kvttOn(sim, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << c.args[2] << "\n" << r.err;
        const std::string& text = r.out.empty() ? r.err : r.out;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args[2] << ": " << text;
    }
}

TEST(CalibrateCommand, CurrentPointsFollowTheDirectionChecks)
{
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    // Taught that 5 A flows in now, the board reads a charging current for a while.
    auto r = kvttOn(sim, {"calibrate", "current", "charge", "5000", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["requestCode"], 42);
    // The charge point just taught leaves the board reporting a charging current, so a discharge
    // point is refused with exit 1.
    r = kvttOn(sim, {"calibrate", "current", "discharge", "2000"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The discharge current cannot be calibrated while charging!"), std::string::npos) << r.err;

    r = kvttOn(sim, {"calibrate", "current", "idle"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Calibration successful!\n");
    // The reading is cast to a signed 16-bit value so that a small negative current does not show
    // as a large positive number: 65436 becomes -100, which is inside the 300 allowed around zero.
    EXPECT_NEAR(static_cast<std::int16_t>(status(sim)["current"].get<int>()), 0, 300);
}

TEST(CalibrateCommand, ABoardWithoutSetupModeAndAMissingPort)
{
    SimProcess sim({"--mute", "0x00"});
    ASSERT_FALSE(sim.devicePath().empty());
    auto r = kvttOn(sim, {"calibrate", "current", "idle", "--json"});
    // Exit 4, with setupEntered false in the JSON, when the board does not enter setup mode.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(nlohmann::json::parse(r.out)["setupEntered"], false);

    // Called without kvttOn so that the only device given is a path that does not exist; exit 3
    // marks a port that fails to open.
    r = runProgram({KVTT_CLI_PATH, "calibrate", "current", "idle", "--device", "/nonexistent/tty"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Failed to open serial port"), std::string::npos) << r.err;
}
