// kvtt factory, clock, passwords, bt-password and modbus against kvtt-sim on a real pseudo-terminal.
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using kvtt::test::runProgram;
using kvtt::test::SimProcess;

namespace {

// Runs kvtt with the given arguments followed by --device and the simulator's device path, so each
// command in these tests talks to the same simulated board; `args` is taken by value because it is
// only copied into `argv`.
kvtt::test::RunResult kvttOn(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> argv{KVTT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--device");
    argv.push_back(sim.devicePath());
    return runProgram(argv);
}

// Reads the board's state through `kvtt status --json`. When that run fails, it records a
// non-fatal failure and returns an empty JSON object instead of parsing the output, so a failed
// run does not also throw a parse error in the caller.
nlohmann::json status(const SimProcess& sim)
{
    const auto r = kvttOn(sim, {"status", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

} // namespace

// The order matters: ship mode comes last, because afterwards the board no longer answers, as the
// final `factory exit` expecting exit 4 shows.
TEST(FactoryCommand, DeviceCommandsChangeWhatTheBoardReports)
{
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    auto r = kvttOn(sim, {"factory", "capacity", "50000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Edit capacity successfully\n");
    // Writing 50000 is expected to read back as remainingCapacity 5000, give or take 20, so the
    // test pins a factor of ten between the written and the reported value.
    EXPECT_NEAR(status(sim)["remainingCapacity"].get<int>(), 5000, 20);

    // 655351 is one past the 655350 maximum named in the message, so it is refused with exit 1 and
    // the zh-CN text.
    r = kvttOn(sim, {"factory", "capacity", "655351", "--lang", "zh-CN"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 剩余容量数值超出范围最大655350!\n");

    r = kvttOn(sim, {"factory", "mos", "--charge-off", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["message"], "Control the success of the MOSFET");
    // Only bit 0x01 of fetFlags is checked after --charge-off; the other bits are not asserted
    // here.
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x01, 0);

    r = kvttOn(sim, {"factory", "balance", "even", "--lang", "zh-TW"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "打開均衡成功\n");
    // `even` is expected to leave exactly the flag pattern 0x0AAA in balanceFlags; `factory exit`
    // then leaves setup mode.
    EXPECT_EQ(status(sim)["balanceFlags"], 0x0AAA);
    EXPECT_EQ(kvttOn(sim, {"factory", "exit"}).out, "Exit success\n");

    // Without --yes the command stops with exit 2 and names --yes. The status check that follows
    // proves bit 0x02 of fetFlags is still set, so the board was not put to sleep.
    r = kvttOn(sim, {"factory", "ship-mode"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x02, 0x02) << "nothing was sent";
    r = kvttOn(sim, {"factory", "ship-mode", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "进入SHIPMODE成功，需要充电才会解除!\n");
    // Asleep until charged.
    r = kvttOn(sim, {"factory", "exit"});
    // Once the board is in ship mode, any command that needs setup mode fails with exit 4 and this
    // communication error.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err, "kvtt: Failed to communicate with BMS, unable to enter setup mode!\n");
}

// With --charger the board wakes again at once, so bits 0x01 and 0x02 of fetFlags both read set
// straight after ship mode.
TEST(FactoryCommand, OnAChargerTheBoardWakesFromShipMode)
{
    SimProcess sim({"--charger"});
    ASSERT_EQ(kvttOn(sim, {"factory", "ship-mode", "--yes"}).exitCode, 0);
    EXPECT_EQ(status(sim)["fetFlags"].get<int>() & 0x03, 0x03);
}

TEST(FactoryCommand, ClockPasswordsAndBluetooth)
{
    // The simulator starts with 99 hours and known time and permission passwords, so the
    // wrong-password cases below have a known right answer to differ from.
    SimProcess sim({"--hours", "99", "--time-password", "Tp123456", "--permission-password", "Pp123456"});
    auto r = kvttOn(sim, {"clock", "read", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["hours"], 99);

    // A 7-character password is refused for its length with exit 1. An 8-character wrong one is
    // refused by the board with a different message. Only the right one succeeds.
    r = kvttOn(sim, {"clock", "set", "70000", "--password", "Tp12345"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 密码长度不对，请输入8位密码!\n");
    r = kvttOn(sim, {"clock", "set", "70000", "--password", "Tp654321"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 设置时间错误，请重试!\n");
    ASSERT_EQ(kvttOn(sim, {"clock", "set", "70000", "--password", "Tp123456"}).exitCode, 0);
    // The expected 4464 equals 70000 − 65536, so the read-back is the written hours kept to their
    // low 16 bits.
    EXPECT_EQ(kvttOn(sim, {"clock", "read"}).out, "Hours: 4464\n");

    // The fifth of five passwords has only 7 characters, and the message names password 5.
    r = kvttOn(sim, {"passwords", "set", "--permission", "Pp123456", "--passwords", "aaaaaaaa", "bbbbbbbb", "cccccccc",
                     "dddddddd", "eeeeeee"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 密码5长度不对，请输入8位密码!\n");
    r = kvttOn(sim, {"passwords", "set", "--permission", "Pp123456", "--passwords", "aaaaaaaa", "bbbbbbbb", "cccccccc",
                     "dddddddd", "eeeeeeee"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "修改密码成功!\n");

    // Pairing with 123456 works until it is changed to 654321. After that the old one fails with
    // exit 1. A clear lets `pair` succeed with no --current at all, and a clear with --code ZZZZZZ
    // fails with exit 1.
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
    // The simulator answers only at Modbus address 1, which the address-2 case below relies on.
    SimProcess sim({"--modbus-address", "1"});
    auto r = kvttOn(sim, {"modbus", "--address", "1", "--code", "3", "--register", "0", "--value", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // The request frame is address, function code, two register bytes and two value bytes, then
    // the Modbus RTU CRC with its low byte first.
    EXPECT_EQ(r.out.substr(0, newline), "TX_DATA: 01  03  00  00  00  01  84  0A  ");
    // 29 characters are "RX_DATA: " (9) plus five bytes of 4 characters each (20), so the reply's
    // trailing CRC is not compared.
    EXPECT_EQ(r.out.substr(newline + 1, 29), "RX_DATA: 01  03  02  00  64  ");

    // Writing register 70 with function code 6 draws Modbus exception 2. kvtt exits 1 and reports
    // it in the JSON fields checked below.
    r = kvttOn(sim, {"modbus", "--address", "1", "--code", "6", "--register", "70", "--value", "1", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], "exception");
    EXPECT_EQ(j["exceptionCode"], 2);
    EXPECT_EQ(j["message"], "Error code returned(02)");

    // No board answers at address 2, so the read times out with exit 4.
    r = kvttOn(sim, {"modbus", "--address", "2", "--json"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(nlohmann::json::parse(r.out)["message"], "读取长度失败,请重试!");

    // Function code 4 is refused before any frame is printed, which is why stdout must stay empty.
    r = kvttOn(sim, {"modbus", "--address", "1", "--code", "4"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: 功能码不对，目前只支持0x03/06(查询命令)!\n");
    EXPECT_EQ(r.out, "") << "nothing sent";
    // Address 256 does not fit in a byte and is refused with exit 2.
    EXPECT_EQ(kvttOn(sim, {"modbus", "--address", "256"}).exitCode, 2);
}

namespace {

// Runs kvtt with a terminal as its standard input, types `typed` once `prompt` has appeared on
// its standard error, and returns what it printed and what the terminal showed (its echo).
struct TerminalRun {
    // `exitCode` and `err` are filled in here; `out` stays empty because the child's stdout goes
    // to /dev/null.
    kvtt::test::RunResult result;
    // Everything read from the pseudo-terminal's master end, which is where kvtt's echo of the
    // typed line would appear.
    std::string shown;
};

// stdin is the slave end of a new pseudo-terminal, stderr is a pipe and stdout is /dev/null. If
// openpty or pipe2 fails, a default TerminalRun is returned without running kvtt.
TerminalRun kvttOnTerminal(const std::vector<std::string>& args, const std::string& prompt, const std::string& typed)
{
    TerminalRun run;
    int master = -1, slave = -1;
    int errPipe[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> argv{KVTT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // stdout is thrown away so the only output the test reads is the prompt and errors on
        // stderr.
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(master);
        // execv needs a null-terminated array of char pointers; those pointers stay valid because
        // `argv` lives until exec.
        std::vector<char*> c;
        for (auto& a : argv)
            c.push_back(a.data());
        c.push_back(nullptr);
        ::execv(c[0], c.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(errPipe[1]);
    // Waits up to `waitMs` for input, then reads at most 512 bytes. It returns false on timeout,
    // error or end of file, which is what ends the drain loops below.
    const auto collect = [&](int fd, std::string& into, int waitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s, in 100 ms polls, for the prompt. The line is typed even if the prompt
    // never came, and a missing prompt then shows up as a failed exit or a missing password.
    while (run.result.err.find(prompt) == std::string::npos && std::chrono::steady_clock::now() < end)
        collect(errPipe[0], run.result.err, 100);
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        ADD_FAILURE() << "cannot type";
    // Drains stderr until 5 s pass with nothing new, or until end of file once kvtt has exited and
    // closed the pipe.
    while (collect(errPipe[0], run.result.err, 5000)) {
    }
    // The master end is read only after kvtt has finished talking, and stops after 200 ms of
    // quiet.
    while (collect(master, run.shown, 200)) {
    }
    // A kvtt still waiting for its line after this is a failure, not a hung test.
    int status = 0;
    // Polls every 10 ms for up to 10 s. A kvtt still running is killed with SIGKILL, so the test
    // fails instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    // A killed or signalled kvtt is not WIFEXITED, so exitCode becomes -1.
    run.result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    ::close(errPipe[0]);
    return run;
}

} // namespace

TEST(FactoryCommand, PasswordsComeFromAFileTheEnvironmentOrAHiddenPrompt)
{
    // The simulator knows both passwords, so each password source below can be told apart by
    // whether the command succeeds.
    SimProcess sim({"--time-password", "Tp123456", "--permission-password", "Pp123456"});
    ASSERT_FALSE(sim.devicePath().empty());
    kvtt::test::ScratchDir dir;
    const std::string file = dir.file("passwords");
    // The file's line ends in CR LF, and the command is still expected to succeed, so the trailing
    // CR must not become part of the password.
    kvtt::test::writeWholeFile(file, "Tp123456\r\n");
    auto r = kvttOn(sim, {"clock", "set", "1200", "--password-file", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The second argument gives runProgram the environment for the child, so here the password
    // comes only from KVTT_TIME_PASSWORD.
    r = runProgram({KVTT_CLI_PATH, "clock", "set", "1201", "--device", sim.devicePath()}, {"KVTT_TIME_PASSWORD=Tp123456"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Reading 1201 rather than 1200 shows that the environment-variable run set the clock after
    // the file run.
    EXPECT_EQ(kvttOn(sim, {"clock", "read"}).out, "Hours: 1201\n");

    // Nowhere to be found, and no terminal to ask on.
    r = kvttOn(sim, {"clock", "set", "1300"});
    // With no source, kvtt exits 2 and its message names both ways to supply the password.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--password-file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KVTT_TIME_PASSWORD"), std::string::npos) << r.err;

    // The file holds them one a line, in the order the help gives.
    kvtt::test::writeWholeFile(file, "Pp123456\naaaaaaaa\nbbbbbbbb\ncccccccc\ndddddddd\neeeeeeee\n");
    r = kvttOn(sim, {"passwords", "set", "--password-file", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    kvtt::test::writeWholeFile(file, "Pp123456\naaaaaaaa\nbbbbbbbb\n");
    r = kvttOn(sim, {"passwords", "set", "--password-file", file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "kvtt: the password file " + file + " has no line 4 (Password 3)\n");

    // A character the board's code page lacks would reach it as '?': refused, nothing sent.
    r = kvttOn(sim, {"bt-password", "change", "--current", "123456", "--new", "12345\xF0\x9F\x98\x80"});
    // The new password is refused with exit 1, and the message says nothing was sent.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kvtt: New Bluetooth password holds characters that the board's code page (GBK) cannot hold: "
                     "nothing was sent\n");
    // Pairing with the old 123456 still works, which proves the refused change never reached the
    // board.
    EXPECT_EQ(kvttOn(sim, {"bt-password", "pair", "--current", "123456"}).exitCode, 0) << "the password is unchanged";

    // On a terminal kvtt asks, and what is typed does not show.
    const TerminalRun typed = kvttOnTerminal({"clock", "set", "1400", "--device", sim.devicePath()},
                                             "Time password: ", "Tp123456\n");
    // The prompt text is what kvttOnTerminal waits for on stderr before typing.
    EXPECT_EQ(typed.result.exitCode, 0) << typed.result.err;
    // The typed password must not appear in what the terminal showed.
    EXPECT_EQ(typed.shown.find("Tp123456"), std::string::npos) << "echoed: " << typed.shown;
    EXPECT_EQ(kvttOn(sim, {"clock", "read"}).out, "Hours: 1400\n");

    // The option stays for scripts, with a word of warning.
    r = runProgram({KVTT_CLI_PATH, "clock", "set", "--help"});
    // The --help output is checked for the words "process list" in the warning about passing the
    // password on the command line.
    EXPECT_NE(r.out.find("process list"), std::string::npos) << r.out;
}
