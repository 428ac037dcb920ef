/*
 * Writes random firmware data into a HEX file with objcopyHex, flashes it into kvtt-sim with `kvtt
 * flash`, and compares the image the simulator saved against that data padded with the chip's fill
 * byte. A parameterised suite varies the chip, load address, line endings, boot baud rate and
 * faults injected into the simulator. Further tests cover a board without a boot loader, files and
 * options refused before any board is reached, and hex-info's block count and checksums.
 */
#include "support/SimProcess.h"
#include "upgrade/HexFixture.h"
#include "upgrade/HexImage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kvtt;
using namespace kvtt::test;

namespace {

// One flashing scenario. `lfOnly` picks LF-only line endings in the HEX file instead of CR LF.
// `simFaults` holds extra simulator arguments. `imageSize` and `fill` describe the whole image the
// simulator is expected to save.
struct FlashCase {
    const char* name;
    const char* chip;
    std::uint32_t address;
    std::size_t size;
    bool lfOnly;
    const char* bootBaud;
    std::vector<std::string> simFaults;
    std::size_t imageSize;
    std::uint8_t fill;
};

// Lets GoogleTest print a case by its name alone, instead of dumping the struct's bytes.
void PrintTo(const FlashCase& c, std::ostream* os)
{
    *os << c.name;
}

// The third case injects a refused block and a lost reply, and still requires the image to arrive
// unchanged.
const FlashCase FlashCases[] = {
    {"AvrCrLfAt38400", "avr", 0x0000, 1500, false, "38400", {}, 0x7800, 0xFF},
    {"Stm8LfAt19200", "stm8", 0x8800, 1000, true, "19200", {"--chip", "stm8", "--boot-baud", "19200"}, 0xF800, 0x00},
    {"AvrRefusedBlockAndLostReply", "avr", 0x0000, 700, true, "38400",
     {"--refuse-block", "1", "2", "--lose-reply", "4"}, 0x7800, 0xFF},
};

class FlashIntoSim : public ::testing::TestWithParam<FlashCase> {};

} // namespace

TEST_P(FlashIntoSim, ImageArrivesByteForByte)
{
    const FlashCase& c = GetParam();
    TempDir dir;
    const auto data = randomBytes(c.size, 21);
    const std::string hex = dir.file("firmware.hex");
    const std::string text = objcopyHex(dir, data, c.address, c.lfOnly);
    ASSERT_FALSE(text.empty());
    writeFile(hex, text);
    const std::string out = dir.file("flashed.bin");

    std::vector<std::string> simArgs{"--image-out", out};
    simArgs.insert(simArgs.end(), c.simFaults.begin(), c.simFaults.end());
    SimProcess sim(simArgs);
    ASSERT_FALSE(sim.devicePath().empty());
    const auto run = runProgram({KVTT_CLI_PATH, "flash", hex, "--chip", c.chip, "--boot-baud", c.bootBaud, "--device",
                                 sim.devicePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Upgrade success!"), std::string::npos) << run.out;
    // The simulator is stopped before its image file is read, so the file is read only after the
    // simulator is done with it.
    sim.stop();

    // The data is expected at offset 0 of the saved image whatever the load address. For example,
    // the stm8 case's 1000 bytes at 0x8800 should form the first 1000 of 0xF800 bytes, and the
    // rest should be 0x00.
    std::string expected(c.imageSize, static_cast<char>(c.fill));
    std::copy(data.begin(), data.end(), expected.begin());
    const std::string flashed = readFile(out);
    ASSERT_EQ(flashed.size(), expected.size());
    // EXPECT_TRUE on `==` keeps a failure report to the message, instead of printing both binary
    // images.
    EXPECT_TRUE(flashed == expected) << "the flashed image differs from the file";
}

// Each test is named after its case, as in Flash/FlashIntoSim.Stm8LfAt19200.
INSTANTIATE_TEST_SUITE_P(Flash, FlashIntoSim, ::testing::ValuesIn(FlashCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FlashCommand, BoardWithoutBootLoaderFailsTheUpgrade)
{
    TempDir dir;
    const std::string hex = dir.file("firmware.hex");
    // The file is valid and non-empty, so the exit-1 failure comes from the missing boot loader
    // and not from the file.
    writeFile(hex, objcopyHex(dir, randomBytes(300, 22), 0, true));
    SimProcess sim({"--no-boot-loader"});
    ASSERT_FALSE(sim.devicePath().empty());
    const auto run = runProgram({KVTT_CLI_PATH, "flash", hex, "--chip", "avr", "--device", sim.devicePath()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The upgrade failed. Please try again!"), std::string::npos) << run.err;
}

TEST(FlashCommand, RefusalsBeforeTheBoard)
{
    TempDir dir;
    const std::string bad = dir.file("bad.hex");
    // bad.hex differs from good.hex only by the missing hexEnd() record, and that alone is refused
    // as "Error read file!".
    writeFile(bad, hexData(0, {1, 2, 3}));
    const std::string good = dir.file("good.hex");
    writeFile(good, hexData(0, {1, 2, 3}) + hexEnd());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The first two cases name /dev/null as the device and still fail on the file or chip. The
    // third has a valid file and chip, so only the missing device is left to fail, with exit 3.
    const Case cases[] = {
        {{"flash", bad, "--chip", "avr", "--device", "/dev/null"}, 2, "Error read file!"},
        {{"flash", good, "--chip", "stm32", "--device", "/dev/null"}, 2, "This IC is not supported for the time being!"},
        {{"flash", good, "--chip", "avr", "--device", dir.file("no-such-tty")}, 3, "Failed to open device!"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{KVTT_CLI_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = runProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(HexInfoCommand, ReportsVerdictBlocksAndChecksums)
{
    TempDir dir;
    const auto data = randomBytes(1000, 23);
    const std::string hex = dir.file("firmware.hex");
    writeFile(hex, objcopyHex(dir, data, 0x8800, true));

    auto run = runProgram({KVTT_CLI_PATH, "hex-info", hex, "--chip", "stm8", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto j = nlohmann::json::parse(run.out);
    // The test expects 128-byte blocks: 1000 bytes fill 7 full blocks (896 bytes) and part of an
    // eighth.
    EXPECT_EQ(j["blockCount"], 8);
    ASSERT_EQ(j["checksums"].size(), 8u);
    std::array<std::uint8_t, FirmwareBlockSize> last{}; // 1000 - 896 = 104 data bytes, then fill 0x00
    std::copy(data.begin() + 896, data.end(), last.begin());
    // The JSON holds only the low 16 bits of each block checksum.
    EXPECT_EQ(j["checksums"][7], blockChecksum(last) & 0xFFFF);

    // The same stm8 file checked as avr is refused with exit 2, and the verdict is printed on
    // stdout, not stderr.
    run = runProgram({KVTT_CLI_PATH, "hex-info", hex, "--chip", "avr"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("The file does not correspond to the selected model!"), std::string::npos) << run.out;
}
