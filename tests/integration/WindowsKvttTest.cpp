// kvtt.exe, the Windows build, under Wine against the simulator on Wine's own serial stack:
// the simulator's pseudo-terminal becomes COM n of the Wine prefix through a link in its
// dosdevices folder. What kvtt.exe reads, writes and flashes must be what the Linux kvtt gets
// from the same board. scripts/test-windows.sh gives the program and the prefix
// (KVTT_WINDOWS_KVTT, WINEPREFIX); without them these tests are skipped.
#include "support/CloudService.h"
#include "support/RunningProgram.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "trend/TrendFixture.h"
#include "upgrade/HexFixture.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kvtt::test;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

class WindowsKvtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        exe_ = environment("KVTT_WINDOWS_KVTT");
        prefix_ = environment("WINEPREFIX");
        std::error_code ec;
        if (exe_.empty() || prefix_.empty() || !std::filesystem::is_directory(prefix_ + "/dosdevices", ec))
            GTEST_SKIP() << "no Windows build under Wine (KVTT_WINDOWS_KVTT, WINEPREFIX: scripts/test-windows.sh)";
    }

    const std::string& exe() const { return exe_; }

    // The link that makes a device COM n for Windows programs.
    std::string comLink(int n) const { return prefix_ + "/dosdevices/com" + std::to_string(n); }
    // COM n announced in the system's serial-port map, as an adapter's driver announces its port:
    // the port lists look there.
    static void announce(int n)
    {
        runProgram({"wine", "reg", "add", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", "/v",
                    "\\Device\\KvttSim" + std::to_string(n), "/t", "REG_SZ", "/d", "COM" + std::to_string(n), "/f"},
                   {"WINEDEBUG=-all"});
    }

    RunResult windows(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"wine", exe_});
        return runProgram(args, {"WINEDEBUG=-all"});
    }

    static RunResult linux(std::vector<std::string> args)
    {
        args.insert(args.begin(), KVTT_CLI_PATH);
        return runProgram(args);
    }

private:
    std::string exe_;
    std::string prefix_;
};

// A file of the build machine as a Windows program names it (Wine's drive Z: is the root).
std::string onDriveZ(const std::string& path)
{
    return "Z:" + path;
}

} // namespace

TEST_F(WindowsKvtt, StatusReadsWhatLinuxReads)
{
    SimProcess sim({"--still", "--cells", "16", "--sensors", "4", "--link", comLink(7)});
    ASSERT_FALSE(sim.devicePath().empty());
    announce(7);
    const auto ports = windows({"ports"});
    EXPECT_NE(ports.out.find("COM7\t\\\\.\\COM7"), std::string::npos) << ports.out;
    for (const bool json : {true, false}) {
        std::vector<std::string> form = json ? std::vector<std::string>{"--json"} : std::vector<std::string>{};
        std::vector<std::string> onLinux{"status", "--device", sim.devicePath()};
        std::vector<std::string> onWindows{"status", "--port", "COM7"};
        onLinux.insert(onLinux.end(), form.begin(), form.end());
        onWindows.insert(onWindows.end(), form.begin(), form.end());
        const auto l = linux(onLinux);
        const auto w = windows(onWindows);
        ASSERT_EQ(l.exitCode, 0) << l.err;
        ASSERT_EQ(w.exitCode, 0) << w.err;
        if (json) {
            const auto reading = nlohmann::json::parse(w.out);
            EXPECT_EQ(reading, nlohmann::json::parse(l.out));
            EXPECT_EQ(reading["cellVoltages"].size(), 16u) << w.out;
        } else {
            EXPECT_EQ(withoutCarriageReturns(w.out), l.out);
        }
    }
}

TEST_F(WindowsKvtt, ASilentBoardAndAMissingPortAreToldApart)
{
    {
        SimProcess sim({"--silent", "--link", comLink(7)});
        ASSERT_FALSE(sim.devicePath().empty());
        const auto silent = windows({"status", "--port", "COM7"});
        EXPECT_EQ(silent.exitCode, 4) << silent.out << silent.err; // no valid answer
    }
    const auto missing = windows({"status", "--port", "COM250"});
    EXPECT_EQ(missing.exitCode, 3) << missing.out << missing.err; // cannot open
}

TEST_F(WindowsKvtt, ParametersReadAndWrittenAsOnLinux)
{
    ScratchDir dir;
    SimProcess sim({"--link", comLink(8)});
    ASSERT_FALSE(sim.devicePath().empty());

    const auto l = linux({"params", "read", "--device", sim.devicePath(), "-o", dir.file("linux.fig"), "--json"});
    const auto w = windows({"params", "read", "--port", "COM8", "-o", onDriveZ(dir.file("windows.fig")), "--json"});
    ASSERT_EQ(l.exitCode, 0) << l.err;
    ASSERT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(nlohmann::json::parse(w.out), nlohmann::json::parse(l.out));
    const std::string saved = readWholeFile(dir.file("linux.fig"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(readWholeFile(dir.file("windows.fig")), saved); // byte for byte, line ends included

    // kvtt.exe writes a changed file; the Linux kvtt finds the board holding it.
    std::string changed = saved;
    const std::string head = "  CellOverVoltage        ";
    const auto at = changed.find(head);
    ASSERT_NE(at, std::string::npos);
    const auto value = at + head.size();
    changed.replace(value, changed.find('\r', value) - value, "4300");
    ASSERT_NE(changed, saved);
    writeWholeFile(dir.file("changed.fig"), changed);
    const auto write = windows({"params", "write", onDriveZ(dir.file("changed.fig")), "--port", "COM8"});
    ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
    const auto diff = linux({"params", "diff", dir.file("changed.fig"), "--device", sim.devicePath()});
    EXPECT_EQ(diff.exitCode, 0) << diff.out;
}

// Monitoring a port that cannot be opened: every cycle says so at once. Ctrl+C must end the
// loop through the program, which then exits with its own code for the last cycle (3); a
// process that Wine ended without the program's console handler would exit with 0.
// kvtt.exe provisions a board through WinINet: the same requests reach the service, and the
// serial number and key reach the board.
TEST_F(WindowsKvtt, CloudProvisioningThroughTheSystemsHttpClient)
{
    CloudService service(nlohmann::json{{"accounts", {{"line7", "p&ss #1"}}},
                                        {"createReply", R"({"status":0,"data":{"device_sn":"W{n}","device_key":"KW{n}"}})"}});
    ASSERT_FALSE(service.url().empty());
    SimProcess sim({"--link", comLink(7)});
    ASSERT_FALSE(sim.devicePath().empty());

    const auto done = windows({"cloud", "provision", "--service", service.url(), "--user", "line7", "--password",
                               "p&ss #1", "--provider", "3", "--model", "M&1 =#+x", "--port", "COM7", "--json"});
    ASSERT_EQ(done.exitCode, 0) << done.out << done.err;
    const auto result = nlohmann::json::parse(done.out);
    EXPECT_EQ(result["serialNumber"], "W1");
    EXPECT_EQ(result["deviceKey"], "KW1");
    EXPECT_EQ(done.out.find("p&ss"), std::string::npos);

    kvtt::SerialPort port;
    port.setDevicePath(sim.devicePath());
    kvtt::RegisterBlock block{};
    ASSERT_TRUE(port.open(0, 9600, kvtt::OneStopBit));
    ASSERT_TRUE(kvtt::readRegister(port, kvtt::Reg::SerialNumber, block));
    EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 1 + block[0]), "W1");
    ASSERT_TRUE(kvtt::readRegister(port, kvtt::Reg::DeviceKey, block));
    EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 1 + block[0]), "KW1");
    port.close();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["values"]["LoginForm[password]"], "p&ss #1");
    EXPECT_EQ(requests[1]["headers"]["Cookie"], "session=1") << "the login's session goes on";
    EXPECT_EQ(requests[2]["values"]["Device[device_model]"], "M&1 =#+x");
    EXPECT_EQ(requests[2]["values"]["Device[manufacturer_id]"], "\"3\"");
    for (const auto& r : requests) {
        EXPECT_EQ(r["headers"]["User-Agent"], "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)");
        EXPECT_EQ(r["headers"]["Accept-Language"], "zh-cn");
        EXPECT_EQ(r["headers"]["Content-Type"], "application/x-www-form-urlencoded");
    }

    // A refused login (401) fails; a service that is gone fails too.
    service.setConfig(nlohmann::json{{"wrongPasswordStatus", 401}});
    const auto refused = windows({"cloud", "login", "--service", service.url(), "--user", "line7", "--password", "x"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("401"), std::string::npos) << refused.err;
    const auto gone = windows({"cloud", "login", "--service", "http://127.0.0.1:1", "--user", "u", "--password", "x"});
    EXPECT_EQ(gone.exitCode, 1) << gone.out << gone.err;
}

TEST_F(WindowsKvtt, CtrlCEndsMonitoringThroughTheProgram)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string exe = environment("KVTT_WINDOWS_KVTT");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv("WINEDEBUG", "-all", 1);
        execlp("wine", "wine", exe.c_str(), "monitor", "--port", "COM250", "--interval", "200", nullptr);
        _exit(127);
    }
    close(out[1]);
    // Ctrl+C once two cycles have been shown; Wine delivers SIGINT as the console's Ctrl+C.
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::count(text.begin(), text.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline &&
           poll(&p, 1, 500) >= 0) {
        char buffer[512];
        if (p.revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    kill(pid, SIGINT);
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_NE(text.find("#2  cannot open COM250"), std::string::npos) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 3) << text;
}

// A parameter write under Wine: the first Ctrl+C (SIGINT, which Wine delivers as the
// console's Ctrl+C) only says what stopping would leave the board in, the second stops it.
TEST_F(WindowsKvtt, CtrlCDuringAParameterWriteWarnsThenStops)
{
    ScratchDir dir;
    const std::string fig = dir.file("board.fig");
    {
        SimProcess sim;
        ASSERT_FALSE(sim.devicePath().empty());
        ASSERT_EQ(linux({"params", "read", "-o", fig, "--device", sim.devicePath()}).exitCode, 0);
    }
    // Every reply 400 ms late: the write takes over 20 s.
    SimProcess sim({"--late", "400", "--link", comLink(9)});
    ASSERT_FALSE(sim.devicePath().empty());
    RunningProgram write({"wine", exe(), "params", "write", onDriveZ(fig), "--port", "COM9"});
    std::this_thread::sleep_for(std::chrono::seconds(5)); // Wine started, the write under way
    write.signal(SIGINT);
    ASSERT_TRUE(write.waitForError("Press Ctrl+C again to stop", std::chrono::seconds(5)));
    EXPECT_TRUE(write.running());
    write.signal(SIGINT);
    const auto r = write.finish(std::chrono::seconds(20));
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("Stopped by Ctrl+C: the board is in setup mode with"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Parameters written."), std::string::npos) << r.out;
}

// No picture drawer is built for Windows: the log's summary works, the plot says plainly that
// this build does not draw (after checking its arguments as everywhere).
TEST_F(WindowsKvtt, LogPlotDrawsThroughKvttPlotBesideItIntoAFolderNamedInChinese)
{
    ScratchDir dir;
    const std::string folder = dir.file("曲线 記錄");
    std::filesystem::create_directory(folder);
    const std::string log = folder + "/电池.xls";
    kvtt::test::writeLog(log, 5, 4, 1);
    EXPECT_EQ(windows({"log", "summary", onDriveZ(log), "--json"}).exitCode, 0);
    const std::string picture = folder + "/曲线.png";
    const bool plotter = std::filesystem::exists(std::filesystem::path(exe()).parent_path() / "kvtt-plot.exe");
    const auto plot = windows({"log", "plot", onDriveZ(log), "-o", onDriveZ(picture)});
    if (plotter) {
        EXPECT_EQ(plot.exitCode, 0) << plot.err;
        EXPECT_EQ(readFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << "a PNG picture under its Chinese name";
    } else {
        // A build without Qt for Windows has no kvtt-plot.exe beside kvtt.exe.
        EXPECT_EQ(plot.exitCode, 1);
        EXPECT_NE(plot.err.find("drawing pictures needs kvtt-plot beside kvtt"), std::string::npos) << plot.err;
        EXPECT_FALSE(std::filesystem::exists(picture));
    }
    EXPECT_EQ(windows({"log", "plot", onDriveZ(log), "-o", onDriveZ(picture), "--size", "9x9"}).exitCode, 2);
}

TEST_F(WindowsKvtt, PublishSaysThisBuildHasNoMqtt)
{
    const auto publish = windows({"publish", "--broker", "mqtt://127.0.0.1", "--pack", "A=COM5", "--count", "1"});
    EXPECT_EQ(publish.exitCode, 1);
    EXPECT_NE(publish.err.find("kvtt publish runs on Linux"), std::string::npos) << publish.err;
    // Its arguments are checked all the same.
    EXPECT_EQ(windows({"publish", "--broker", "http://x", "--pack", "A=COM5"}).exitCode, 2);
}

namespace {

struct FlashCase {
    const char* name;
    const char* chip;
    std::uint32_t address;
    const char* bootBaud;
    std::vector<std::string> simArgs;
};

void PrintTo(const FlashCase& c, std::ostream* os)
{
    *os << c.name;
}

const FlashCase FlashCases[] = {
    {"AvrAt38400", "avr", 0x0000, "38400", {}},
    {"Stm8At19200", "stm8", 0x8800, "19200", {"--chip", "stm8", "--boot-baud", "19200"}},
};

class WindowsFlash : public WindowsKvtt, public ::testing::WithParamInterface<FlashCase> {};

} // namespace

TEST_P(WindowsFlash, LandsTheImageLinuxLands)
{
    const FlashCase& c = GetParam();
    TempDir dir;
    const std::string hex = dir.file("firmware.hex");
    const std::string text = objcopyHex(dir, randomBytes(1200, 33), c.address, false);
    ASSERT_FALSE(text.empty());
    writeFile(hex, text);

    std::string images[2];
    for (const bool onWindows : {false, true}) {
        const std::string image = dir.file(onWindows ? "windows.bin" : "linux.bin");
        std::vector<std::string> simArgs{"--image-out", image, "--link", comLink(9)};
        simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
        SimProcess sim(simArgs);
        ASSERT_FALSE(sim.devicePath().empty());
        const auto run = onWindows ? windows({"flash", onDriveZ(hex), "--chip", c.chip, "--boot-baud", c.bootBaud,
                                              "--port", "COM9"})
                                   : linux({"flash", hex, "--chip", c.chip, "--boot-baud", c.bootBaud, "--device",
                                            sim.devicePath()});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Upgrade success!"), std::string::npos) << run.out;
        sim.stop();
        images[onWindows] = readFile(image);
    }
    ASSERT_FALSE(images[0].empty());
    EXPECT_TRUE(images[1] == images[0]) << "the image flashed from Windows differs";
}

INSTANTIATE_TEST_SUITE_P(Boards, WindowsFlash, ::testing::ValuesIn(FlashCases),
                         [](const auto& param) { return std::string(param.param.name); });
