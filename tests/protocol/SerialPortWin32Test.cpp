// The Windows serial port against a simulated board. scripts/test-windows.sh runs the
// simulator on the build machine and makes its line a COM port of the Wine prefix:
// KVTT_TEST_COM names that port, KVTT_TEST_PIECES_COM a second board that answers in pieces
// of 1 to 3 bytes 5 ms apart (the other tests here run without them).
#include "protocol/BmsProtocol.h"
#include "protocol/PortCheck.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace kvtt;

namespace {

int comFrom(const char* variable)
{
    const char* com = std::getenv(variable);
    return com ? std::atoi(com) : 0;
}

long msSince(std::chrono::steady_clock::time_point t0)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

class BoardLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        com = comFrom("KVTT_TEST_COM");
        if (com == 0)
            GTEST_SKIP() << "no simulated board on a COM port (KVTT_TEST_COM; scripts/test-windows.sh sets it)";
    }
    int com = 0;
};

std::string hardwareVersion(const RegisterBlock& block)
{
    return std::string(reinterpret_cast<const char*>(block.data() + 1), block[0]);
}

} // namespace

TEST(SerialPortWindows, ClosedOrMissingPortNeitherOpensReadsNorWrites)
{
    SerialPort port;
    std::uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(port.write(b, 4));
    EXPECT_EQ(port.read(b, 4), 0u);
    EXPECT_FALSE(port.open(0, 9600, 0));
    EXPECT_FALSE(port.open(257, 9600, 0));
    EXPECT_FALSE(port.open(250, 9600, 0)); // a number no device answers to
    EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::NoDevice);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(SerialPort::check(250), SerialPort::OpenProblem::NoDevice);
    EXPECT_EQ(checkPort(250), PortState::Absent);
    // A name that opens but is no serial line.
    port.setDevicePath("NUL");
    EXPECT_FALSE(port.open(0, 9600, 0));
    EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::NotASerialLine);
    EXPECT_EQ(port.openedPath(), "NUL");
    port.setDevicePath("\\\\.\\NoSuchPort");
    EXPECT_FALSE(port.open(1, 9600, 0));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(BoardLine, FramesGoBothWaysAtEveryRate)
{
    for (const std::uint32_t baud : {9600u, 14400u, 38400u, 115200u}) {
        SerialPort port;
        ASSERT_TRUE(port.open(com, baud, OneStopBit)) << baud;
        RegisterBlock block{};
        ASSERT_TRUE(readRegister(port, Reg::HardwareVersion, block)) << baud;
        EXPECT_EQ(hardwareVersion(block), "KVT-BMS-13S-V2.1") << baud;
    }
}

TEST_F(BoardLine, TwoStopBitsAndTheDeviceNameForm)
{
    SerialPort port;
    port.setDevicePath("COM" + std::to_string(com));
    ASSERT_TRUE(port.open(0, 9600, 1)); // the settings' "2" stop bits
    RegisterBlock block{};
    EXPECT_TRUE(readRegister(port, Reg::HardwareVersion, block));
    ASSERT_TRUE(port.applyLineSettings(19200, OneStopBit));
    EXPECT_TRUE(readRegister(port, Reg::HardwareVersion, block));
}

TEST_F(BoardLine, SilenceEndsTheReadAtTheTotalTimeOut)
{
    SerialPort port;
    ASSERT_TRUE(port.open(com, 9600, OneStopBit));
    std::uint8_t buffer[7];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0u);
    const long took = msSince(t0);
    std::printf("read of 7 bytes on a silent line at 9600 baud: %ld ms\n", took);
    EXPECT_GE(took, 1000); // 1000 + 7 x (14400 / 9600 + 1) = 1014 by the driver's clock
    EXPECT_LT(took, 5000);
}

TEST_F(BoardLine, AReplyEndsTheReadAtTheGapAfterIt)
{
    SerialPort port;
    ASSERT_TRUE(port.open(com, 9600, OneStopBit));
    const auto request = buildReadRequest(Reg::HardwareVersion);
    ASSERT_TRUE(port.write(request.data(), request.size()));
    std::uint8_t buffer[64];
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t n = port.read(buffer, sizeof buffer);
    const long took = msSince(t0);
    std::printf("read of up to 64 bytes, a %zu-byte reply: %ld ms\n", n, took);
    ASSERT_EQ(n, 7u + 16u); // DD reg status len, 16 bytes of text, checksum, 77
    EXPECT_EQ(buffer[0], FrameStart);
    EXPECT_EQ(buffer[n - 1], FrameEnd);
    EXPECT_LT(took, 1000); // the total time-out would be 1000 + 64 x 2 ms
}

TEST(SerialPortWindows, GapsShorterThanTheIntervalDoNotEndTheRead)
{
    const int com = comFrom("KVTT_TEST_PIECES_COM");
    if (com == 0)
        GTEST_SKIP() << "no board answering in pieces (KVTT_TEST_PIECES_COM; scripts/test-windows.sh sets it)";
    SerialPort port;
    ASSERT_TRUE(port.open(com, 300, OneStopBit)); // an interval of 14400 / 300 + 21 = 69 ms
    const auto request = buildReadRequest(Reg::HardwareVersion);
    ASSERT_TRUE(port.write(request.data(), request.size()));
    std::uint8_t buffer[64];
    EXPECT_EQ(port.read(buffer, sizeof buffer), 7u + 16u); // the whole reply, not its first piece
}

TEST_F(BoardLine, DiscardDropsAnUnreadReply)
{
    SerialPort port;
    ASSERT_TRUE(port.open(com, 9600, OneStopBit));
    const auto request = buildReadRequest(Reg::HardwareVersion);
    ASSERT_TRUE(port.write(request.data(), request.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the reply has arrived, unread
    port.discardInput();
    ASSERT_TRUE(port.write(request.data(), request.size()));
    std::uint8_t buffer[128];
    EXPECT_EQ(port.read(buffer, sizeof buffer), 7u + 16u); // one reply, not two
}

TEST_F(BoardLine, AStopRequestEndsAWaitingRead)
{
    StopSignal stop;
    SerialPort port;
    port.setStopSignal(&stop);
    ASSERT_TRUE(port.open(com, 9600, OneStopBit));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    std::uint8_t buffer[7];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0u);
    const long took = msSince(t0);
    stopper.join();
    EXPECT_LT(took, 600); // not the 1014 ms of the time-out
    EXPECT_FALSE(port.write(buffer, 1));
    port.close();
    EXPECT_FALSE(port.open(com, 9600, OneStopBit)); // a stopping program opens nothing
    EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::Stopped);
}

TEST_F(BoardLine, AFreePortIsAvailableAndReopensAfterAFailedOpen)
{
    EXPECT_EQ(SerialPort::check(com), SerialPort::OpenProblem::None);
    EXPECT_EQ(checkPort(com), PortState::Available);
    SerialPort port;
    port.setDevicePath("NUL");
    EXPECT_FALSE(port.open(com, 9600, OneStopBit));
    port.setDevicePath({});
    ASSERT_TRUE(port.open(com, 9600, OneStopBit));
    EXPECT_EQ(port.openProblem(), SerialPort::OpenProblem::None);
}
