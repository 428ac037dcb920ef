// Every operation of kvtt against every fault the simulated board can show: the exit code and
// message a user gets, no success claimed for a failure, where the board was left, no output
// file touched by a failed operation, and an end within the operation's bound.
#include "support/SimProcess.h"
#include "upgrade/HexFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace kvtt;
using namespace kvtt::test;
using namespace std::chrono_literals;

namespace {

enum class Op { Status, Monitor, ParamsRead, ParamsWrite, FlashAvr, FlashStm8, Calibrate, Factory, Modbus };

// What a successful run of each operation prints; a failed run must not print it.
const char* successText(Op op)
{
    switch (op) {
    case Op::Status: return "Temperatures (";
    case Op::Monitor: return " V  SOC ";
    case Op::ParamsRead: return "Saved ";
    case Op::ParamsWrite: return "Parameters written.";
    case Op::FlashAvr:
    case Op::FlashStm8: return "Upgrade success!";
    case Op::Calibrate: return "Calibration successful!";
    case Op::Factory: return "Edit capacity successfully";
    case Op::Modbus: return "RX_DATA";
    }
    return "";
}

// The longest a run of the operation may take when the board never answers, from its reply
// limits: 1.5 s for each frame of the board's protocol, the boot loader's own waits for a
// download. A loaded machine gets the margin on top.
int boundSeconds(Op op)
{
    switch (op) {
    case Op::Status:
    case Op::Monitor: return 10; // three registers and the pauses of a monitoring cycle
    case Op::ParamsRead:
    case Op::ParamsWrite: return 6; // setup mode, the frame that fails, the exit from setup mode
    case Op::FlashAvr:
    case Op::FlashStm8: return 20; // the jump, the boot loader's greeting, one block and its status
    case Op::Calibrate:
    case Op::Factory: return 5;
    case Op::Modbus: return 3;
    }
    return 0;
}
constexpr auto Margin = 10s;

struct Cell {
    const char* name;
    Op op;
    std::vector<std::string> faults; // the simulator's fault options; "held": another program has the port
    int exitCode;
    const char* message; // a text the user is shown
    std::optional<bool> setupModeAfter = std::nullopt;
    std::optional<bool> bootLoaderAfter = std::nullopt;
};

void PrintTo(const Cell& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<std::string> Held{"held"};

// The board dies (as if its process were killed) once this many bytes have come: the first
// request, or a few frames into the operation.
std::vector<std::string> killedAfter(int bytes)
{
    return {"--kill-after-bytes", std::to_string(bytes)};
}

// What failed is said, with why.
const char* const NoReply = "at 9600 baud: basic information (0x03): no reply";
const char* const Refused = "basic information (0x03): the board refused the request";
const char* const BadChecksum = "basic information (0x03): checksum error";
const char* const NoCycle = "#1  no reading: basic information (0x03): no reply";
const char* const RefusedCycle = "#1  no reading: basic information (0x03): the board refused the request";
const char* const BadChecksumCycle = "#1  no reading: basic information (0x03): checksum error";
const char* const NoSetup = "The board did not answer or refused setup mode; nothing was read or written.";
const char* const ReadRefused = "The read stopped at register 0x11 (the board refused the request); the board was asked to leave setup mode.";
const char* const ReadNoReply = "The read stopped at register 0x11 (no reply); the board was asked to leave setup mode.";
const char* const ReadBadChecksum = "The read stopped at register 0x11 (checksum error); the board was asked to leave setup mode.";
const char* const WriteStopped = "Writing the parameters stopped at register 0x11";
const char* const FlashFailed = "The upgrade failed. Please try again!";
const char* const CalibrationFailed = "Calibration idle current failed";
const char* const NoSetupFactory = "Failed to communicate with BMS, unable to enter setup mode!";
const char* const CapacityFailed = "Edit capacity error!";
const char* const InUse = "in use by another program";

const Cell Cells[] = {
    // A reading counts only with basic information or cell voltages.
    {"Status_Silent", Op::Status, {"--silent"}, 4, NoReply},
    {"Status_Refuse", Op::Status, {"--refuse", "0x03", "0x04"}, 4, Refused},
    {"Status_Mute", Op::Status, {"--mute", "0x03", "0x04"}, 4, NoReply},
    {"Status_Corrupt", Op::Status, {"--corrupt", "0x03", "0x04"}, 4, BadChecksum},
    {"Status_CorruptAll", Op::Status, {"--corrupt-all"}, 4, BadChecksum},
    // Each reply comes while the next request waits: none is taken for the next one's.
    {"Status_LateBeyondTimeOut", Op::Status, {"--late", "2600"}, 4, "cell voltages (0x04): wrong reply"},
    {"Status_Pieces", Op::Status, {"--pieces", "5"}, 0, "Temperatures (3)"},
    {"Status_Killed", Op::Status, killedAfter(1), 4, NoReply},
    {"Status_PortHeld", Op::Status, Held, 3, InUse},

    {"Monitor_Silent", Op::Monitor, {"--silent"}, 4, NoCycle},
    {"Monitor_Refuse", Op::Monitor, {"--refuse", "0x03", "0x04"}, 4, RefusedCycle},
    {"Monitor_Mute", Op::Monitor, {"--mute", "0x03", "0x04"}, 4, NoCycle},
    {"Monitor_Corrupt", Op::Monitor, {"--corrupt", "0x03", "0x04"}, 4, BadChecksumCycle},
    {"Monitor_CorruptAll", Op::Monitor, {"--corrupt-all"}, 4, BadChecksumCycle},
    {"Monitor_LateBeyondTimeOut", Op::Monitor, {"--late", "2600"}, 4, "cell voltages (0x04): wrong reply"},
    {"Monitor_Pieces", Op::Monitor, {"--pieces", "5"}, 0, "#1  "},
    {"Monitor_Killed", Op::Monitor, killedAfter(1), 4, NoCycle},
    {"Monitor_PortHeld", Op::Monitor, Held, 3, InUse},

    // A read that stops part-way asks the board to leave setup mode.
    {"ParamsRead_Silent", Op::ParamsRead, {"--silent"}, 4, NoSetup, false},
    {"ParamsRead_Refuse", Op::ParamsRead, {"--refuse", "0x11"}, 1, ReadRefused, false},
    {"ParamsRead_Mute", Op::ParamsRead, {"--mute", "0x11"}, 1, ReadNoReply, false},
    {"ParamsRead_Corrupt", Op::ParamsRead, {"--corrupt", "0x11"}, 1, ReadBadChecksum, false},
    // The board carried out the request for setup mode, but its answer was spoilt: the
    // tool takes that as "not in setup mode" and sends nothing more, so the board stays in it.
    {"ParamsRead_CorruptAll", Op::ParamsRead, {"--corrupt-all"}, 4, NoSetup, true},
    {"ParamsRead_LateBeyondTimeOut", Op::ParamsRead, {"--late", "2600"}, 4, NoSetup},
    {"ParamsRead_Pieces", Op::ParamsRead, {"--pieces", "5"}, 0, "Saved ", false},
    {"ParamsRead_Killed", Op::ParamsRead, killedAfter(60), 1, "The read stopped at register"},
    {"ParamsRead_PortHeld", Op::ParamsRead, Held, 3, "打开串口失败，请重试！", false},

    // A write that stops part-way sends nothing more and says the board may stay in setup mode.
    {"ParamsWrite_Silent", Op::ParamsWrite, {"--silent"}, 4, NoSetup, false},
    {"ParamsWrite_Refuse", Op::ParamsWrite, {"--refuse", "0x11"}, 1, WriteStopped, true},
    {"ParamsWrite_Mute", Op::ParamsWrite, {"--mute", "0x11"}, 1, WriteStopped, true},
    {"ParamsWrite_Corrupt", Op::ParamsWrite, {"--corrupt", "0x11"}, 1, WriteStopped, true},
    {"ParamsWrite_CorruptAll", Op::ParamsWrite, {"--corrupt-all"}, 4, NoSetup, true},
    {"ParamsWrite_LateBeyondTimeOut", Op::ParamsWrite, {"--late", "2600"}, 4, NoSetup},
    {"ParamsWrite_Pieces", Op::ParamsWrite, {"--pieces", "5"}, 0, "Parameters written.", false},
    {"ParamsWrite_Killed", Op::ParamsWrite, killedAfter(60), 1, "Writing the parameters stopped at register"},
    {"ParamsWrite_PortHeld", Op::ParamsWrite, Held, 3, "open port fail", false},

    // "Upgrade success!" only with every block confirmed by the boot loader.
    {"FlashAvr_Silent", Op::FlashAvr, {"--silent"}, 1, FlashFailed, std::nullopt, false},
    {"FlashAvr_NoBootLoader", Op::FlashAvr, {"--no-boot-loader"}, 1, FlashFailed},
    {"FlashAvr_RefusesBlock", Op::FlashAvr, {"--refuse-block", "0", "0", "0"}, 1, FlashFailed, std::nullopt, true},
    {"FlashAvr_LosesReply", Op::FlashAvr, {"--lose-reply", "1"}, 0, "Upgrade success!"},
    {"FlashAvr_LateBootLoader", Op::FlashAvr, {"--late", "1100"}, 0, "Upgrade success!"},
    {"FlashAvr_CorruptAll", Op::FlashAvr, {"--corrupt-all"}, 0, "Upgrade success!"},
    {"FlashAvr_Pieces", Op::FlashAvr, {"--pieces", "5"}, 0, "Upgrade success!"},
    {"FlashAvr_Killed", Op::FlashAvr, killedAfter(60), 1, FlashFailed},
    {"FlashAvr_PortHeld", Op::FlashAvr, Held, 3, InUse, std::nullopt, false},

    {"FlashStm8_Silent", Op::FlashStm8, {"--silent"}, 1, FlashFailed, std::nullopt, false},
    {"FlashStm8_NoBootLoader", Op::FlashStm8, {"--no-boot-loader"}, 1, FlashFailed},
    {"FlashStm8_RefusesBlock", Op::FlashStm8, {"--refuse-block", "0", "0", "0"}, 1, FlashFailed, std::nullopt, true},
    {"FlashStm8_LosesReply", Op::FlashStm8, {"--lose-reply", "1"}, 0, "Upgrade success!"},
    {"FlashStm8_LateBootLoader", Op::FlashStm8, {"--late", "1100"}, 0, "Upgrade success!"},
    {"FlashStm8_CorruptAll", Op::FlashStm8, {"--corrupt-all"}, 0, "Upgrade success!"},
    {"FlashStm8_Pieces", Op::FlashStm8, {"--pieces", "5"}, 0, "Upgrade success!"},
    {"FlashStm8_Killed", Op::FlashStm8, killedAfter(60), 1, FlashFailed},
    {"FlashStm8_PortHeld", Op::FlashStm8, Held, 3, InUse, std::nullopt, false},

    {"Calibrate_Silent", Op::Calibrate, {"--silent"}, 4, NoSetupFactory, false},
    {"Calibrate_Refuse", Op::Calibrate, {"--refuse", "0xAD"}, 1, CalibrationFailed},
    {"Calibrate_Mute", Op::Calibrate, {"--mute", "0xAD"}, 1, CalibrationFailed},
    {"Calibrate_Corrupt", Op::Calibrate, {"--corrupt", "0xAD"}, 1, CalibrationFailed},
    {"Calibrate_CorruptAll", Op::Calibrate, {"--corrupt-all"}, 4, NoSetupFactory},
    {"Calibrate_LateBeyondTimeOut", Op::Calibrate, {"--late", "2600"}, 4, NoSetupFactory},
    {"Calibrate_Pieces", Op::Calibrate, {"--pieces", "5"}, 0, "Calibration successful!", false},
    // The board refuses to leave setup mode: no success, and the user is told it stayed there.
    {"Calibrate_ExitRefused", Op::Calibrate, {"--refuse", "0x01"}, 1,
     "The board stayed in setup mode: leaving setup mode failed (the board refused the request)", true},
    {"Calibrate_Killed", Op::Calibrate, killedAfter(1), 4, NoSetupFactory},
    {"Calibrate_PortHeld", Op::Calibrate, Held, 3, "Failed to open serial port. Please try again!", false},

    {"Factory_Silent", Op::Factory, {"--silent"}, 4, NoSetupFactory, false},
    {"Factory_Refuse", Op::Factory, {"--refuse", "0xE0"}, 1, CapacityFailed},
    {"Factory_Mute", Op::Factory, {"--mute", "0xE0"}, 1, CapacityFailed},
    {"Factory_Corrupt", Op::Factory, {"--corrupt", "0xE0"}, 1, CapacityFailed},
    {"Factory_CorruptAll", Op::Factory, {"--corrupt-all"}, 4, NoSetupFactory},
    {"Factory_LateBeyondTimeOut", Op::Factory, {"--late", "2600"}, 4, NoSetupFactory},
    {"Factory_Pieces", Op::Factory, {"--pieces", "5"}, 0, "Edit capacity successfully", false},
    {"Factory_ExitRefused", Op::Factory, {"--refuse", "0x01"}, 1,
     "The board stayed in setup mode: leaving setup mode failed (the board refused the request). Leave it with kvtt factory exit",
     true},
    {"Factory_Killed", Op::Factory, killedAfter(1), 4, NoSetupFactory},
    {"Factory_PortHeld", Op::Factory, Held, 3, "打开串口失败,请重试!", false},

    // The Modbus panel's messages exist in Simplified Chinese only.
    {"Modbus_Silent", Op::Modbus, {"--silent"}, 4, "读取长度失败,请重试!"},
    {"Modbus_LateBeyondTimeOut", Op::Modbus, {"--late", "2600"}, 4, "读取长度失败,请重试!"},
    {"Modbus_Pieces", Op::Modbus, {"--pieces", "5"}, 0, "RX_DATA: 03  03  02"},
    {"Modbus_Killed", Op::Modbus, killedAfter(1), 4, "读取长度失败,请重试!"},
    {"Modbus_PortHeld", Op::Modbus, Held, 3, "打开串口失败,请重试!"},
};

struct BoardState {
    bool setupMode = false;
    bool bootLoader = false;
};

// The simulator's status file: "key=value" lines.
std::optional<BoardState> readBoardState(const std::string& path)
{
    const std::string text = readFile(path);
    if (text.empty())
        return std::nullopt;
    BoardState state;
    state.setupMode = text.find("setupMode=1") != std::string::npos;
    state.bootLoader = text.find("bootLoader=1") != std::string::npos;
    return state;
}

// Another program that holds the port as kvtt itself does (flock) while it lives.
class PortHolder {
public:
    explicit PortHolder(const std::string& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PortHolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool holds() const { return fd_ >= 0; }

private:
    int fd_;
};

class FaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, EndsAsDocumented)
{
    const Cell& c = GetParam();
    TempDir dir;
    const bool held = c.faults == Held;
    const bool killed = !c.faults.empty() && c.faults[0] == "--kill-after-bytes";
    const bool flash = c.op == Op::FlashAvr || c.op == Op::FlashStm8;
    const bool stm8 = c.op == Op::FlashStm8;

    // Files the operation reads or writes, each with a content the run must not change when it fails.
    const std::string output = dir.file(c.op == Op::Monitor ? "pack.xls" : flash ? "flash.bin" : "board.fig");
    const std::string oldContent = "what was there before\n";
    const std::string fig = dir.file("write.fig");
    const std::string hex = dir.file("firmware.hex");
    const auto image = randomBytes(100, 14);
    if (c.op == Op::ParamsWrite) {
        SimProcess healthy;
        ASSERT_FALSE(healthy.devicePath().empty());
        const auto read = runProgram({KVTT_CLI_PATH, "params", "read", "-o", fig, "--device", healthy.devicePath()});
        ASSERT_EQ(read.exitCode, 0) << read.err;
    }
    if (flash)
        writeFile(hex, objcopyHex(dir, image, stm8 ? 0x8800 : 0, false));
    if (c.op != Op::Monitor) // a log is started on a new file only
        writeFile(output, oldContent);

    const std::string status = dir.file("board-status");
    std::vector<std::string> simArgs{"--status-file", status, "--chip", stm8 ? "stm8" : "avr"};
    if (flash)
        simArgs.insert(simArgs.end(), {"--image-out", output});
    if (!held)
        simArgs.insert(simArgs.end(), c.faults.begin(), c.faults.end());
    SimProcess sim(simArgs);
    ASSERT_FALSE(sim.devicePath().empty());
    std::optional<PortHolder> holder;
    if (held) {
        holder.emplace(sim.devicePath());
        ASSERT_TRUE(holder->holds());
    }

    std::vector<std::string> argv{KVTT_CLI_PATH};
    switch (c.op) {
    case Op::Status: argv.insert(argv.end(), {"status"}); break;
    case Op::Monitor: argv.insert(argv.end(), {"monitor", "--count", "1", "--log", output}); break;
    case Op::ParamsRead: argv.insert(argv.end(), {"params", "read", "-o", output}); break;
    case Op::ParamsWrite: argv.insert(argv.end(), {"params", "write", fig}); break;
    case Op::FlashAvr: argv.insert(argv.end(), {"flash", hex, "--chip", "avr"}); break;
    case Op::FlashStm8: argv.insert(argv.end(), {"flash", hex, "--chip", "stm8"}); break;
    case Op::Calibrate: argv.insert(argv.end(), {"calibrate", "current", "idle"}); break;
    case Op::Factory: argv.insert(argv.end(), {"factory", "capacity", "12340"}); break;
    case Op::Modbus: argv.insert(argv.end(), {"modbus", "--address", "3", "--code", "3", "--register", "0", "--value", "1"}); break;
    }
    argv.insert(argv.end(), {"--device", sim.devicePath()});

    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runProgram(argv);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string shown = run.out + run.err;

    EXPECT_EQ(run.exitCode, c.exitCode) << shown;
    EXPECT_NE(shown.find(c.message), std::string::npos) << "expected \"" << c.message << "\" in:\n" << shown;
    if (held) { // whatever the operation's own text, the user learns why the port did not open
        EXPECT_NE(shown.find(InUse), std::string::npos) << "no reason given for the failed open:\n" << shown;
    }
    EXPECT_LE(took, std::chrono::seconds(boundSeconds(c.op)) + Margin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    if (c.exitCode != 0) {
        EXPECT_EQ(run.out.find(successText(c.op)), std::string::npos) << "success shown for a failure:\n" << shown;
        if (c.op == Op::Monitor) {
            EXPECT_EQ(readFile(output), "") << "a row was logged for a cycle without an answer";
        } else {
            EXPECT_EQ(readFile(output), oldContent) << output << " changed";
        }
    } else if (c.op == Op::ParamsRead) {
        EXPECT_NE(readFile(output), oldContent);
    } else if (c.op == Op::Monitor) {
        EXPECT_NE(readFile(output).find('\n'), std::string::npos) << "no row logged";
    } else if (flash) {
        // The image is written when the boot loader finishes, after its last reply.
        std::string flashed;
        for (int i = 0; i < 40 && (flashed = readFile(output)) == oldContent; ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_GE(flashed.size(), image.size());
        EXPECT_EQ(flashed.substr(0, image.size()), std::string(image.begin(), image.end())) << "not the image sent";
    }

    if (killed)
        return; // the board is gone: there is no state to look at
    const auto state = readBoardState(status);
    ASSERT_TRUE(state.has_value());
    if (c.setupModeAfter) {
        EXPECT_EQ(state->setupMode, *c.setupModeAfter) << "setup mode";
    }
    if (c.bootLoaderAfter) {
        EXPECT_EQ(state->bootLoader, *c.bootLoaderAfter) << "boot loader";
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(Cells),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
