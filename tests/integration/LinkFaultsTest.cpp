// The link under faults, with the real serial port against kvtt-sim: late replies, partial
// answers, Ctrl+C, stop bits and paths that are no files.
#include "protocol/BmsProtocol.h"
#include "protocol/SerialPort.h"
#include "support/RunningProgram.h"
#include "support/SimProcess.h"
#include "upgrade/HexFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <asm/termbits.h>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kvtt;
using namespace kvtt::test;
using namespace std::chrono_literals;

namespace {

// `args` is taken by value so the program path can be put in front of it.
RunResult runKvtt(std::vector<std::string> args)
{
    args.insert(args.begin(), KVTT_CLI_PATH);
    return runProgram(args);
}

} // namespace

TEST(LateReplies, AReplyThatComesAfterItsRequestGaveUpIsNotTheNextOnesReply)
{
    // Every reply comes 2600 ms late, long enough for readRegister to give up first.
    SimProcess sim({"--late", "2600"});
    ASSERT_FALSE(sim.devicePath().empty());
    SerialPort port;
    ASSERT_TRUE(port.openDevice(sim.devicePath(), 9600, OneStopBit));
    RegisterBlock block{};
    // If this read succeeded, the delay did not take effect and the check below would prove
    // nothing.
    ASSERT_FALSE(readRegister(port, 0x03, block)) << "the reply came in time; the fault did not take";
    std::this_thread::sleep_for(1s); // the late basic information is now on the line
    block = {};
    // The late reply to 0x03 is already waiting on the line, so a port that took the first reply
    // it found would accept it here. `block[0]` is printed as the length of whatever was taken.
    EXPECT_FALSE(readRegister(port, 0x04, block)) << "0x04 took the late reply to 0x03, length " << int(block[0]);
}

// `refusals` are the block numbers appended after --refuse-block; a number repeated means the
// block is refused that many times. `exitCode` is the result expected from kvtt flash.
struct LateFlashCase {
    const char* name;
    std::vector<std::string> refusals;
    int exitCode;
};

void PrintTo(const LateFlashCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateBootLoader : public ::testing::TestWithParam<LateFlashCase> {};

TEST_P(LateBootLoader, SucceedsOnlyWithEveryBlockWritten)
{
    const auto& c = GetParam();
    TempDir dir;
    const auto data = randomBytes(200, 31);
    const std::string hex = dir.file("firmware.hex");
    writeFile(hex, objcopyHex(dir, data, 0, false));
    const std::string out = dir.file("flashed.bin");
    // Replies are 1100 ms late, so every block's answer also arrives late.
    std::vector<std::string> simArgs{"--late", "1100", "--image-out", out, "--refuse-block"};
    simArgs.insert(simArgs.end(), c.refusals.begin(), c.refusals.end());
    SimProcess sim(simArgs);
    ASSERT_FALSE(sim.devicePath().empty());
    const auto run = runKvtt({"flash", hex, "--chip", "avr", "--device", sim.devicePath()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    if (c.exitCode == 0) {
        EXPECT_NE(run.out.find("Upgrade success!"), std::string::npos) << run.out;
        // The boot loader writes the image when it finishes, late like everything else.
        for (int i = 0; i < 40 && readFile(out).empty(); ++i)
            std::this_thread::sleep_for(100ms);
        const std::string flashed = readFile(out);
        // The saved image may be padded beyond the data, so only its first 200 bytes are compared.
        ASSERT_GE(flashed.size(), data.size());
        EXPECT_TRUE(flashed.substr(0, data.size()) == std::string(data.begin(), data.end())) << "block 1 never written";
    } else {
        EXPECT_EQ(run.out.find("Upgrade success!"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("The upgrade failed. Please try again!"), std::string::npos) << run.err;
    }
}

// These outcomes pin the retry limit: one refusal of block 1 is recovered from (exit 0), and three
// refusals fail the upgrade (exit 1).
INSTANTIATE_TEST_SUITE_P(Flash, LateBootLoader,
                         ::testing::Values(LateFlashCase{"RefusedOnce", {"1"}, 0},
                                           LateFlashCase{"RefusedThrice", {"1", "1", "1"}, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PartialAnswers, ACycleCountsOnlyWithBasicInformationOrCellVoltages)
{
    {
        // Only the hardware version answers: no reading, no log row, exit 4.
        SimProcess sim({"--mute", "0x03", "0x04"});
        ASSERT_FALSE(sim.devicePath().empty());
        auto r = runKvtt({"status", "--json", "--device", sim.devicePath()});
        EXPECT_EQ(r.exitCode, 4) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        // `answered` must hold exactly these three keys, with only the hardware version true.
        EXPECT_EQ(j["answered"], (nlohmann::json{{"basicInfo", false}, {"cellVoltages", false}, {"hardwareVersion", true}}));

        TempDir dir;
        const std::string log = dir.file("pack.xls");
        r = runKvtt({"monitor", "--count", "1", "--log", log, "--device", sim.devicePath()});
        EXPECT_EQ(r.exitCode, 4) << r.err;
        // The log must hold no row, since the cycle produced no reading.
        EXPECT_EQ(readFile(log), "");
        EXPECT_NE(r.out.find("#1  no reading"), std::string::npos) << r.out;
    }
    {
        // Cell voltages without basic information: shown, and said so.
        SimProcess sim({"--mute", "0x03", "--cells", "13"});
        ASSERT_FALSE(sim.devicePath().empty());
        const auto r = runKvtt({"status", "--json", "--device", sim.devicePath()});
        // Exit 5 marks a reading with cell voltages but no basic information. totalVoltage is null
        // instead of a made-up value.
        ASSERT_EQ(r.exitCode, 5) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["answered"]["basicInfo"], false);
        EXPECT_TRUE(j["totalVoltage"].is_null());
        EXPECT_EQ(j["answered"]["cellVoltages"], true);
        ASSERT_EQ(j["cellVoltages"].size(), 13u);
        // Each of the 13 cells must report above 2000 mV.
        for (int mv : j["cellVoltages"])
            EXPECT_GT(mv, 2000);
    }
}

TEST(CtrlC, MonitorStopsAtOnceEvenOnASilentBoard)
{
    // A silent board never replies, so kvtt stays blocked in its first read.
    SimProcess sim({"--silent"});
    ASSERT_FALSE(sim.devicePath().empty());
    RunningProgram monitor({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath()});
    std::this_thread::sleep_for(500ms); // the first cycle waits on its first read
    ASSERT_TRUE(monitor.running());
    monitor.signal(SIGINT);
    const auto r = monitor.finish(10s);
    // 130 is 128 + SIGINT (2): kvtt ends on the signal and does not wait for the read to time out.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.out.find("#1"), std::string::npos) << "the cycle ran to its end: " << r.out;
    // The port is free again at once.
    SerialPort port;
    // Reopening succeeds only if the interrupted kvtt let go of the port.
    EXPECT_TRUE(port.openDevice(sim.devicePath(), 9600, OneStopBit));
}

TEST(CtrlC, AParameterWriteAsksBeforeItStops)
{
    TempDir dir;
    const std::string fig = dir.file("board.fig");
    {
        SimProcess sim;
        ASSERT_FALSE(sim.devicePath().empty());
        // The parameter file is read from an ordinary simulator in its own scope, so that board is
        // gone before the slow one starts.
        const auto r = runKvtt({"params", "read", "-o", fig, "--device", sim.devicePath()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Every reply 150 ms late: the write takes several seconds.
    SimProcess sim({"--late", "150"});
    // The same slow simulator serves both writes below, so the second starts on a board the first
    // one has already written.
    ASSERT_FALSE(sim.devicePath().empty());
    {
        // One Ctrl+C: the state is told and the write goes on to its end.
        RunningProgram write({KVTT_CLI_PATH, "params", "write", fig, "--device", sim.devicePath()});
        std::this_thread::sleep_for(1s);
        write.signal(SIGINT);
        // After one SIGINT, kvtt warns and carries on. The run below must still exit 0 and report
        // the write as done.
        EXPECT_TRUE(write.waitForError("Press Ctrl+C again to stop", 3s));
        const auto r = write.finish(60s);
        EXPECT_NE(r.err.find("the board is in setup mode with"), std::string::npos) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Parameters written."), std::string::npos) << r.out;
    }
    {
        // Two: it stops, and says where the board was left.
        RunningProgram write({KVTT_CLI_PATH, "params", "write", fig, "--lang", "en", "--device", sim.devicePath()});
        std::this_thread::sleep_for(1s);
        write.signal(SIGINT);
        ASSERT_TRUE(write.waitForError("Press Ctrl+C again to stop", 3s));
        write.signal(SIGINT);
        const auto r = write.finish(10s);
        // After a second SIGINT, kvtt exits 130, says the board was left in setup mode, and never
        // reports the write as done.
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_NE(r.err.find("Stopped by Ctrl+C: the board is in setup mode with"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Parameters written."), std::string::npos) << r.out;
    }
}

TEST(CtrlC, AFirmwareDownloadAsksBeforeItStops)
{
    TempDir dir;
    const std::string hex = dir.file("firmware.hex");
    // 100 × 128 bytes give a download long enough to be interrupted after 3 s.
    writeFile(hex, objcopyHex(dir, randomBytes(100 * 128, 32), 0, false));
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    RunningProgram flash({KVTT_CLI_PATH, "flash", hex, "--chip", "avr", "--lang", "zh-CN", "--device", sim.devicePath()});
    std::this_thread::sleep_for(3s); // well into the blocks
    flash.signal(SIGINT);
    // The warning must come in the language chosen with --lang zh-CN.
    ASSERT_TRUE(flash.waitForError("再按一次Ctrl+C停止", 3s)) << "no warning in the chosen language";
    // One Ctrl+C alone must not stop the download.
    EXPECT_TRUE(flash.running());
    flash.signal(SIGINT);
    const auto r = flash.finish(10s);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    // The stop message, also in zh-CN, must say the board was left in the boot loader.
    EXPECT_NE(r.err.find("已按Ctrl+C停止：板子处于引导程序中"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("升级成功"), std::string::npos) << r.out;
}

TEST(StopBits, TheCommonPortOptionReachesTheLine)
{
    // kvtt opens a pseudo-terminal nobody answers on; the test reads the line settings from
    // the other end while kvtt waits for a reply.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"status"}, {"params", "read"}}) {
        for (const char* stopBits : {"1", "2"}) {
            SCOPED_TRACE(command[0] + " --stop-bits " + stopBits);
            // The slave's path is given to kvtt as its device; the master end stays with the test
            // and never answers.
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            grantpt(master);
            unlockpt(master);
            char slave[128];
            ptsname_r(master, slave, sizeof slave);
            std::vector<std::string> argv{KVTT_CLI_PATH};
            argv.insert(argv.end(), command.begin(), command.end());
            argv.insert(argv.end(), {"--device", slave, "--stop-bits", stopBits});
            RunningProgram kvttRun(argv);
            // 600 ms gives kvtt time to open the slave and apply its line settings before they are
            // read.
            std::this_thread::sleep_for(600ms);
            struct termios2 tio {};
            // termios2 and TCGETS2 come from asm/termbits.h. The test relies on the slave's
            // settings being readable through the master.
            ASSERT_EQ(ioctl(master, TCGETS2, &tio), 0);
            // CSTOPB must be set for "2" and clear for "1".
            EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, std::string(stopBits) == "2");
            // Each run is ended with SIGINT, and the master closed, before the next combination
            // starts.
            kvttRun.signal(SIGINT);
            kvttRun.finish(5s);
            close(master);
        }
    }
}

TEST(NotAFile, FilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    TempDir dir;
    // A FIFO with a .hex name: opening it to read would block until a writer appears, so kvtt must
    // refuse it by its file type.
    const std::string pipe = dir.file("firmware.hex");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"hex-info", pipe, "--chip", "avr"}, "is a named pipe (FIFO), not a regular file"},
        {{"flash", pipe, "--chip", "avr", "--device", "/dev/null"}, "is a named pipe (FIFO), not a regular file"},
        {{"flash", dir.path().string(), "--chip", "avr", "--device", "/dev/null"}, "is a folder, not a regular file"},
        {{"monitor", "--log", dir.path().string(), "--device", "/dev/null"}, "is a folder, not a regular file"},
        {{"monitor", "--log", pipe, "--device", "/dev/null"}, "is a named pipe (FIFO), not a regular file"},
        {{"monitor", "--log", "/dev/null", "--device", "/dev/null"}, "is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // The argument list is built by a lambda called in place, since RunningProgram takes it in
        // its constructor.
        RunningProgram run([&] {
            std::vector<std::string> argv{KVTT_CLI_PATH};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            return argv;
        }());
        // The 5 s limit turns a kvtt stuck on the FIFO into a failed check instead of a hung test.
        const auto r = run.finish(5s);
        // Every case must be refused with exit 2 and the message naming the kind of file.
        EXPECT_EQ(r.exitCode, 2) << "hung or ran: " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
