// The register test exchange against a real Modbus RTU device: a libmodbus server on the
// other end of a pseudo-terminal, reached through the tool's own serial port.
#include "factory/ModbusFrame.h"
#include "protocol/SerialPort.h"

#include <modbus/modbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace kvtt;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Checks the tool's Modbus request building and exchange against a libmodbus RTU server on the far
// side of a pseudo-terminal. SetUp opens the master side, keeps the slave side open, and runs a
// server thread that answers each query from a map of 16 holding registers. The tool's SerialPort
// then opens the slave path and each send builds a request and exchanges it. TearDown closes the
// port, stops and joins the thread, and only then frees the context, map and descriptors.
constexpr int Slave = 17;
constexpr int HoldingRegisters = 16;

class ModbusPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slavePath_ = ::ptsname(master_);
        // Keeps the line open while the tool has it closed, so the server never reads an error.
        keeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(keeper_, 0);
        termios raw{};
        ::tcgetattr(keeper_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(keeper_, TCSANOW, &raw);

        // modbus_connect is never called; modbus_set_socket below points the context at the pty
        // master, so the device path is not used.
        ctx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
        ASSERT_NE(ctx_, nullptr);
        modbus_set_slave(ctx_, Slave);
        modbus_set_socket(ctx_, master_);
        // A 50 ms indication timeout makes modbus_receive return regularly, so the loop sees stop_
        // and join in TearDown cannot block forever.
        modbus_set_indication_timeout(ctx_, 0, 50000);
        map_ = modbus_mapping_new(0, 0, HoldingRegisters, 0);
        ASSERT_NE(map_, nullptr);
        for (int r = 0; r < HoldingRegisters; ++r)
            map_->tab_registers[r] = static_cast<std::uint16_t>(0x0064 + r);
        server_ = std::thread([this] {
            std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stop_) {
                const int n = modbus_receive(ctx_, query);
                if (n > 0)
                    modbus_reply(ctx_, query, n, map_);
            }
        });
        ASSERT_TRUE(port_.openDevice(slavePath_, 9600, OneStopBit));
    }
    void TearDown() override
    {
        port_.close();
        // The thread uses ctx_ and map_, so it must be joined before either is freed.
        stop_ = true;
        if (server_.joinable())
            server_.join();
        if (map_)
            modbus_mapping_free(map_);
        if (ctx_)
            modbus_free(ctx_); // the descriptor is ours
        if (keeper_ >= 0)
            ::close(keeper_);
        if (master_ >= 0)
            ::close(master_);
    }

    ModbusReply send(std::uint8_t code, std::uint16_t reg, std::uint16_t value)
    {
        return exchangeModbus(port_, buildModbusRequest(Slave, code, reg, value));
    }

    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::thread server_;
    std::atomic<bool> stop_{false};
    SerialPort port_;
};

} // namespace

TEST_F(ModbusPeerTest, ReadsWritesAndRecognisesTheDevicesException)
{
    ModbusReply r = send(ModbusReadHolding, 2, 3);
    ASSERT_EQ(r.result, ModbusResult::Ok);
    // The 11 bytes are slave, function, byte count, six data bytes and two CRC bytes; only the
    // first nine are compared.
    ASSERT_EQ(r.received.size(), 11u);
    EXPECT_EQ(Bytes(r.received.begin(), r.received.begin() + 9),
              (Bytes{Slave, 0x03, 0x06, 0x00, 0x66, 0x00, 0x67, 0x00, 0x68}));

    r = send(ModbusWriteSingle, 5, 0x1234);
    EXPECT_EQ(r.result, ModbusResult::Ok);
    // A single-register write echoes slave, function, address and value, plus the CRC: 8 bytes.
    EXPECT_EQ(r.received.size(), 8u);
    r = send(ModbusReadHolding, 5, 1);
    ASSERT_EQ(r.result, ModbusResult::Ok);
    EXPECT_EQ(r.received[3], 0x12);
    EXPECT_EQ(r.received[4], 0x34);

    for (std::uint8_t code : {ModbusReadHolding, ModbusWriteSingle}) {
        // Address 20 lies past the 16 registers, so the server answers with a 5-byte exception:
        // slave, code | 0x80, exception code and CRC.
        r = send(code, HoldingRegisters + 4, 1);
        EXPECT_EQ(r.result, ModbusResult::ErrorCode) << int(code);
        EXPECT_EQ(r.exceptionCode, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        EXPECT_EQ(r.received.size(), 5u);
        EXPECT_EQ(r.received[1], code | 0x80);
    }
}
