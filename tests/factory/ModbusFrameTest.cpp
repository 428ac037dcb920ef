/*
 * Covers building Modbus request frames and running one request-and-reply exchange over a
 * ScriptedPort, whose queued reply chunks are timed by a FakeClock. exchangeModbus writes the
 * request, reads until the expected frame length arrives or a time limit passes, and reports the
 * bytes received with a ModbusResult. modbusReceivedText and modbusResultMessage turn that result
 * into display text. Read replies are checked for byte count, exception form and CRC, while a
 * write reply is compared with the request it echoes.
 */
#include "factory/ModbusFrame.h"

#include "support/ScriptedPort.h"

#include <gtest/gtest.h>

using namespace kvtt;
using kvtt::test::FakeClock;
using kvtt::test::ScriptedPort;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Appends the CRC of the bytes so far, low byte first.
Bytes withCrc(Bytes frame)
{
    const std::uint16_t crc = modbusCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// Each test gets a fresh clock and a port that is opened in SetUp. read is a request to address 1
// with function 3, register 0 and count 1.
struct ModbusExchangeTest : ::testing::Test {
    FakeClock clock;
    ScriptedPort port{&clock};
    const ModbusRequest read = buildModbusRequest(1, 3, 0, 1);
    void SetUp() override { port.open(1, 9600, 0); }
    ModbusReply exchange(const ModbusRequest& request) { return exchangeModbus(port, request, clock); }
};

} // namespace

TEST(ModbusFrame, RequestCarriesTheCrcLowByteFirstAndShowsAsSpacedPairs)
{
    const ModbusRequest frame = buildModbusRequest(1, 3, 0, 1);
    // The CRC bytes 84 0A follow the six data bytes, low byte first. The spaced form puts two
    // spaces after every byte, including the last.
    EXPECT_EQ(Bytes(frame.begin(), frame.end()), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(modbusSpacedHex(frame), "01  03  00  00  00  01  84  0A  ");
    const ModbusRequest write = buildModbusRequest(0x11, 6, 0x0001, 0x0003);
    EXPECT_EQ(Bytes(write.begin(), write.end()), (Bytes{0x11, 0x06, 0x00, 0x01, 0x00, 0x03, 0x9A, 0x9B}));
    // Only function codes 3 and 6 are supported, and 0x103 is refused rather than reduced to its
    // low byte 3.
    EXPECT_TRUE(modbusCodeSupported(3));
    EXPECT_TRUE(modbusCodeSupported(6));
    EXPECT_FALSE(modbusCodeSupported(4));
    EXPECT_FALSE(modbusCodeSupported(0x103));
}

TEST_F(ModbusExchangeTest, AGoodReadReplyIsShownWholeWithoutAMessage)
{
    const Bytes reply = withCrc({0x01, 0x03, 0x02, 0x00, 0x64});
    // The reply arrives in two chunks, the second 30 ms later, and is still taken whole.
    port.queue(Bytes(reply.begin(), reply.begin() + 2));
    port.queue(Bytes(reply.begin() + 2, reply.end()), 30);
    const ModbusReply r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::Ok);
    EXPECT_EQ(r.received, reply);
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], Bytes(read.begin(), read.end()));
    // The port's input is discarded exactly once during the exchange.
    EXPECT_EQ(port.discardCalls, 1);
    std::string text, message;
    ASSERT_TRUE(modbusReceivedText(r, text));
    EXPECT_EQ(text, modbusSpacedHex(reply));
    // A good reply has no message, so modbusResultMessage returns false.
    EXPECT_FALSE(modbusResultMessage(r, Language::English, message));
}

TEST_F(ModbusExchangeTest, NothingOrAHeaderTooLateIsANoHeaderFailureThatKeepsTheField)
{
    // With nothing queued the exchange runs out of time. On NoHeader, modbusReceivedText returns
    // false and leaves the text as it was, while a message is still produced.
    ModbusReply r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::NoHeader);
    std::string text = "unchanged", message;
    EXPECT_FALSE(modbusReceivedText(r, text));
    ASSERT_TRUE(modbusResultMessage(r, Language::English, message));
    EXPECT_EQ(message, "读取长度失败,请重试!");

    // The limit is looked at after each read: a third byte 120 ms late ends the wait.
    port.queue({0x01, 0x03});
    port.queue({0x02}, 120);
    port.queue({0x00, 0x64});
    r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::NoHeader);
    EXPECT_EQ(r.received.size(), 3u);
}

TEST_F(ModbusExchangeTest, ExceptionRepliesAreKnownByTheFunctionCodeAndTheirCrcIsChecked)
{
    struct Case {
        ModbusRequest request;
        Bytes reply;
        ModbusResult result;
        std::string text;
    };
    const ModbusRequest write = buildModbusRequest(1, 6, 0x0100, 7);
    // Flipping the lowest bit of the CRC's high byte makes an otherwise valid exception reply fail
    // its check.
    Bytes damaged = withCrc({0x01, 0x83, 0x02});
    damaged.back() ^= 0x01;
    // An exception is a five-byte reply whose function byte is the request's code with the top bit
    // set: 0x83 for a read and 0x86 for a write. Four bytes of one make a ShortReply. Failed
    // replies show as packed hex without spaces, good ones as spaced hex.
    const Case cases[] = {
        {read, withCrc({0x01, 0x83, 0x02}), ModbusResult::ErrorCode, modbusPackedHex(withCrc({0x01, 0x83, 0x02}))},
        {write, withCrc({0x01, 0x86, 0x03}), ModbusResult::ErrorCode, modbusPackedHex(withCrc({0x01, 0x86, 0x03}))},
        {read, damaged, ModbusResult::ChecksumError, modbusPackedHex(damaged)},
        {read, {0x01, 0x83, 0x02, 0xC0}, ModbusResult::ShortReply, "018302C0"},
        // A device at address 0x83 answering normally is not an exception.
        {buildModbusRequest(0x83, 3, 0, 1), withCrc({0x83, 0x03, 0x02, 0x00, 0x64}), ModbusResult::Ok,
         modbusSpacedHex(withCrc({0x83, 0x03, 0x02, 0x00, 0x64}))},
    };
    // The port is shared across cases, and each exchange consumes the one reply queued just before
    // it.
    for (const Case& c : cases) {
        port.queue(c.reply);
        const ModbusReply r = exchange(c.request);
        EXPECT_EQ(r.result, c.result) << c.text;
        std::string text;
        ASSERT_TRUE(modbusReceivedText(r, text));
        EXPECT_EQ(text, c.text);
    }
    port.queue(withCrc({0x01, 0x83, 0x02}));
    const ModbusReply r = exchange(read);
    // The exception code is the third byte and appears in the message as two hex digits.
    EXPECT_EQ(r.exceptionCode, 0x02);
    std::string message;
    ASSERT_TRUE(modbusResultMessage(r, Language::English, message));
    EXPECT_EQ(message, "Error code returned(02)");
    ASSERT_TRUE(modbusResultMessage(r, Language::SimplifiedChinese, message));
    EXPECT_EQ(message, "返回错误代码(02)");
}

TEST_F(ModbusExchangeTest, AWriteIsJudgedAsTheEchoOfTheRequest)
{
    const ModbusRequest write = buildModbusRequest(1, 6, 0x0010, 0x1234);
    // A good write reply is a byte-for-byte echo. A reply carrying another value with its own
    // valid CRC is EchoMismatch, a broken CRC byte gives ChecksumError rather than a mismatch, and
    // six of the eight bytes give a ShortReply.
    port.queue(Bytes(write.begin(), write.end()));
    EXPECT_EQ(exchange(write).result, ModbusResult::Ok);

    const ModbusRequest other = buildModbusRequest(1, 6, 0x0010, 0x1235);
    port.queue(Bytes(other.begin(), other.end()));
    EXPECT_EQ(exchange(write).result, ModbusResult::EchoMismatch);

    Bytes damaged(write.begin(), write.end());
    damaged[7] ^= 0xFF;
    port.queue(damaged);
    EXPECT_EQ(exchange(write).result, ModbusResult::ChecksumError);

    port.queue(Bytes(write.begin(), write.begin() + 6));
    const ModbusReply cut = exchange(write);
    EXPECT_EQ(cut.result, ModbusResult::ShortReply);
    EXPECT_EQ(cut.received.size(), 6u);
}

TEST_F(ModbusExchangeTest, AByteCountAbove200IsReadAs200)
{
    // 205 bytes with the count 250: the CRC is looked for at bytes 203 and 204.
    Bytes reply{0x01, 0x03, 250};
    for (int i = 0; i < 202; ++i)
        reply.push_back(static_cast<std::uint8_t>(i));
    port.queue(reply);
    ModbusReply r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::ChecksumError);
    EXPECT_EQ(r.received.size(), 205u);

    // The same reply with a CRC over its first 203 bytes passes.
    Bytes good(reply.begin(), reply.begin() + 203);
    // Replacing the last two bytes with a CRC over the first 203 passes, which shows that the
    // capped count of 200, not 250, sets the frame length.
    good = withCrc(good);
    port.queue(good);
    EXPECT_EQ(exchange(read).result, ModbusResult::Ok);

    // 120 bytes fall short of the 205 expected, so the result is a ShortReply whose message asks
    // to read again.
    port.queue(Bytes(reply.begin(), reply.begin() + 120));
    r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::ShortReply);
    EXPECT_EQ(r.received.size(), 120u);
    std::string message;
    ASSERT_TRUE(modbusResultMessage(r, Language::English, message));
    EXPECT_EQ(message, "Failed to read data. Please try again");
}

TEST_F(ModbusExchangeTest, AFailedWriteIsReportedAndNothingIsRead)
{
    // With the write failing, the queued chunk stays in the port unread and received is empty.
    port.failWrite = true;
    port.queue({0x01, 0x03, 0x02, 0x00, 0x64});
    const ModbusReply r = exchange(read);
    EXPECT_EQ(r.result, ModbusResult::WriteFailed);
    EXPECT_TRUE(r.received.empty());
    EXPECT_EQ(port.chunks.size(), 1u);
}
