// kvtt factory, clock, passwords, bt-password and modbus against kvtt-sim on a real pseudo-terminal.
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kvtt::test::runProgram;
using kvtt::test::SimProcess;

namespace {

kvtt::test::RunResult kvttOn(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> argv{KVTT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--device");
    argv.push_back(sim.devicePath());
    return runProgram(argv);
}

nlohmann::json status(const SimProcess& sim)
{
    const auto r = kvttOn(sim, {"status", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

} // namespace

TEST(FactoryCommand, DeviceCommandsChangeWhatTheBoardReports)
{
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    auto r = kvttOn(sim, {"factory", "capacity", "50000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Edit capacity successfully\n");
    EXPECT_NEAR(status(sim)["remainingCapacity"].get<int>(), 5000, 20);

    r = kvttOn(sim, {"factory", "capacity", "655351", "--lang", "zh-CN"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 剩余容量数值超出范围最大655350!\n");

    r = kvttOn(sim, {"factory", "mos", "--charge-off", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["message"], "Control the success of the MOSFET");
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x01, 0);

    r = kvttOn(sim, {"factory", "balance", "even", "--lang", "zh-TW"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "打開均衡成功\n");
    EXPECT_EQ(status(sim)["balanceFlags"], 0x0AAA);
    EXPECT_EQ(kvttOn(sim, {"factory", "exit"}).out, "Exit success\n");

    r = kvttOn(sim, {"factory", "ship-mode"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x02, 0x02) << "nothing was sent";
    r = kvttOn(sim, {"factory", "ship-mode", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "进入SHIPMODE成功，需要充电才会解除!\n");
    // Asleep until charged.
    r = kvttOn(sim, {"factory", "exit"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err, "kvtt: Failed to communicate with BMS, unable to enter setup mode!\n");
}

TEST(FactoryCommand, OnAChargerTheBoardWakesFromShipMode)
{
    SimProcess sim({"--charger"});
    ASSERT_EQ(kvttOn(sim, {"factory", "ship-mode", "--yes"}).exitCode, 0);
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x03, 0x03);
}

TEST(FactoryCommand, ClockPasswordsAndBluetooth)
{
    SimProcess sim({"--hours", "99", "--time-password", "Tp123456", "--permission-password", "Pp123456"});
    auto r = kvttOn(sim, {"clock", "read", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["hours"], 99);

    r = kvttOn(sim, {"clock", "set", "70000", "--password", "Tp12345"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 密码长度不对，请输入8位密码!\n");
    r = kvttOn(sim, {"clock", "set", "70000", "--password", "Tp654321"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 设置时间错误，请重试!\n");
    ASSERT_EQ(kvttOn(sim, {"clock", "set", "70000", "--password", "Tp123456"}).exitCode, 0);
    EXPECT_EQ(kvttOn(sim, {"clock", "read"}).out, "Hours: 4464\n");

    r = kvttOn(sim, {"passwords", "set", "--permission", "Pp123456", "--passwords", "aaaaaaaa", "bbbbbbbb", "cccccccc",
                     "dddddddd", "eeeeeee"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 密码5长度不对，请输入8位密码!\n");
    r = kvttOn(sim, {"passwords", "set", "--permission", "Pp123456", "--passwords", "aaaaaaaa", "bbbbbbbb", "cccccccc",
                     "dddddddd", "eeeeeeee"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "修改密码成功!\n");

    EXPECT_EQ(kvttOn(sim, {"bt-password", "pair", "--current", "123456"}).out, "密码正确!\n");
    EXPECT_EQ(kvttOn(sim, {"bt-password", "change", "--current", "123456", "--new", "654321"}).exitCode, 0);
    EXPECT_EQ(kvttOn(sim, {"bt-password", "pair", "--current", "123456"}).exitCode, 1);
    r = kvttOn(sim, {"bt-password", "clear"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "清除密码成功!\n");
    EXPECT_EQ(kvttOn(sim, {"bt-password", "pair"}).exitCode, 0) << "no password after a clear";
    EXPECT_EQ(kvttOn(sim, {"bt-password", "clear", "--code", "ZZZZZZ"}).exitCode, 1);
}

TEST(FactoryCommand, ModbusFramesAsOnThePanel)
{
    SimProcess sim({"--modbus-address", "1"});
    auto r = kvttOn(sim, {"modbus", "--address", "1", "--code", "3", "--register", "0", "--value", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(r.out.substr(0, newline), "TX_DATA: 01  03  00  00  00  01  84  0A  ");
    EXPECT_EQ(r.out.substr(newline + 1, 29), "RX_DATA: 01  03  02  00  64  ");

    r = kvttOn(sim, {"modbus", "--address", "1", "--code", "6", "--register", "70", "--value", "1", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], "exception");
    EXPECT_EQ(j["exceptionCode"], 2);
    EXPECT_EQ(j["message"], "Error code returned(02)");

    r = kvttOn(sim, {"modbus", "--address", "2", "--json"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "读取长度失败,请重试!");

    r = kvttOn(sim, {"modbus", "--address", "1", "--code", "4"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 功能码不对，目前只支持0x03/06(查询命令)!\n");
    EXPECT_EQ(r.out, "") << "nothing sent";
    EXPECT_EQ(kvttOn(sim, {"modbus", "--address", "256"}).exitCode, 2);
}
