/*
 * Checks the factory clock and password operations. It covers the byte blocks for setting run-time
 * hours, the six passwords, and Bluetooth pair, change and clear. It covers the length checks that
 * return the first failing message, and the rule for clear codes. It then runs runClockOperation
 * against a SimulatedBoard whose factory registers accept or refuse each password, and checks
 * which registers the frames went to.
 */
#include "factory/ClockPasswords.h"
#include "factory/FactoryTexts.h"

#include "factory/BoardFixture.h"

#include <gtest/gtest.h>

using namespace kvtt;
using kvtt::test::SimulatedBoard;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The bytes of the string, without a terminator.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Joins the parts in order into one byte vector.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The check functions return null when an entry passes. Here that becomes "" so it compares with
// an expected empty text; otherwise the Simplified Chinese text is used.
const char* message(const Tri* t)
{
    return t ? t->zhCN : "";
}

} // namespace

TEST(ClockPasswords, BlocksAreLaidOutByteForByte)
{
    // 70000 hours go as their low 16 bits: 4464 = 0x1170.
    EXPECT_EQ(setTimeBlock(70000, "abcdefgh"), cat({{0x0A, 0x11, 0x70}, text("abcdefgh")}));
    // Each block opens with the count of bytes that follow: 0x0A for 2 hour bytes plus 8 password
    // bytes, and 0x30 (48) for six 8-byte passwords in the order given.
    EXPECT_EQ(setPasswordsBlock({"PPPPPPPP", "11111111", "22222222", "33333333", "44444444", "55555555"}),
              cat({{0x30}, text("PPPPPPPP11111111222222223333333344444444" "55555555")}));
    // A Bluetooth password shorter than 6 bytes, even an empty one, is padded with zero bytes to
    // 6.
    EXPECT_EQ(bluetoothPairBlock(""), (Bytes{0x06, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bluetoothPairBlock("12"), (Bytes{0x06, '1', '2', 0, 0, 0, 0}));
    // 0x0C is 12: the 6-byte current password, zero-padded, followed by the 6-byte new one.
    EXPECT_EQ(bluetoothChangeBlock("1234", "abcdef"), cat({{0x0C, '1', '2', '3', '4', 0, 0}, text("abcdef")}));
    EXPECT_EQ(bluetoothClearBlock("KVTCLR"), cat({{0x06}, text("KVTCLR")}));
}

TEST(ClockPasswords, LengthChecksReportOnlyTheFirstFailure)
{
    struct Case {
        const Tri* got;
        const char* expected;
    };
    const std::string eight = "12345678";
    // With several bad entries only the first is named. The first password is the permission
    // password, and later entries are counted from 1, so the third entry is 密码2 and the sixth is
    // 密码5. An empty Bluetooth password passes. The change check judges the current password before
    // the new one.
    const Case cases[] = {
        {checkSetTime("1234567"), "密码长度不对，请输入8位密码!"},
        {checkSetTime("123456789"), "密码长度不对，请输入8位密码!"},
        {checkSetTime(eight), ""},
        {checkSetPasswords({"short", eight, eight, "bad", eight, eight}), "权限密码长度不对，请输入8位密码!"},
        {checkSetPasswords({eight, eight, "x", "y", eight, eight}), "密码2长度不对，请输入8位密码!"},
        {checkSetPasswords({eight, eight, eight, eight, eight, ""}), "密码5长度不对，请输入8位密码!"},
        {checkSetPasswords({eight, eight, eight, eight, eight, eight}), ""},
        {checkBluetoothPair(""), ""},
        {checkBluetoothPair("1234567"), "当前密码长度不对，请输入6位密码!"},
        {checkBluetoothChange("123456", "12345"), "新密长度不对，请输入6位密码!"},
        {checkBluetoothChange("1234567", "1"), "当前密码长度不对，请输入6位密码!"},
        {checkBluetoothChange("", "abcdef"), ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_STREQ(message(cases[i].got), cases[i].expected) << "case " << i;
}

TEST(ClockPasswords, ClearCodesAreSixLettersAndDigits)
{
    EXPECT_TRUE(isValidClearCode("KVTCLR"));
    EXPECT_TRUE(isValidClearCode("a1B2c3"));
    EXPECT_TRUE(isValidClearCode(DefaultBluetoothClearCode));
    // Five characters or seven are refused, and so are punctuation and blanks.
    for (const char* bad : {"", "ABCDE", "ABCDEFG", "AB-123", "AB 123"})
        EXPECT_FALSE(isValidClearCode(bad)) << bad;
}

TEST(ClockPasswords, OperationsReachTheBoardWhichJudgesThePasswords)
{
    sim::FactoryOptions options;
    options.timePassword = "T0T0T0T0";
    options.permissionPassword = "P0P0P0P0";
    options.bluetoothPassword = "123456";
    options.clearCode = "ZZ9999";
    options.hours = 321;
    // The board holds these passwords and 321 hours, and judges every block sent to it.
    SimulatedBoard sim(options);
    std::uint16_t hours = 0;
    ASSERT_TRUE(runClockOperation(sim.port, ClockOperation::ReadTime, {}, hours, sim.clock));
    EXPECT_EQ(hours, 321);

    // A wrong time password is refused by the board, so the operation returns false.
    EXPECT_FALSE(runClockOperation(sim.port, ClockOperation::SetTime, setTimeBlock(70000, "wrongpw!"), hours, sim.clock));
    EXPECT_TRUE(runClockOperation(sim.port, ClockOperation::SetTime, setTimeBlock(70000, "T0T0T0T0"), hours, sim.clock));
    // 70000 hours reach the board as their low 16 bits, 4464.
    EXPECT_EQ(sim.registers.hours(), 4464);

    const PasswordSet set{"P0P0P0P0", "11111111", "22222222", "33333333", "44444444", "55555555"};
    EXPECT_TRUE(runClockOperation(sim.port, ClockOperation::SetPasswords, setPasswordsBlock(set), hours, sim.clock));
    EXPECT_EQ(sim.registers.passwords()[4], "55555555");

    using Op = ClockOperation;
    EXPECT_FALSE(runClockOperation(sim.port, Op::BluetoothPair, bluetoothPairBlock("654321"), hours, sim.clock));
    EXPECT_TRUE(runClockOperation(sim.port, Op::BluetoothPair, bluetoothPairBlock("123456"), hours, sim.clock));
    EXPECT_TRUE(runClockOperation(sim.port, Op::BluetoothChange, bluetoothChangeBlock("123456", "abcdef"), hours, sim.clock));
    EXPECT_TRUE(runClockOperation(sim.port, Op::BluetoothPair, bluetoothPairBlock("abcdef"), hours, sim.clock));
    // The board's clear code was set to ZZ9999, so the default clear code is refused.
    EXPECT_FALSE(runClockOperation(sim.port, Op::BluetoothClear, bluetoothClearBlock(DefaultBluetoothClearCode), hours, sim.clock));
    EXPECT_TRUE(runClockOperation(sim.port, Op::BluetoothClear, bluetoothClearBlock("ZZ9999"), hours, sim.clock));
    // Cleared: the empty password pairs.
    EXPECT_TRUE(runClockOperation(sim.port, Op::BluetoothPair, bluetoothPairBlock(""), hours, sim.clock));

    // The registers written, in order: 0x06 read, 0x06, 0x06, 0x07, 0x06, 0x06, 0x07, 0x06, 0x09, 0x09, 0x06.
    Bytes registers;
    // Byte 2 of each request frame is its register. Refused operations sent frames too, so they
    // appear here.
    for (const auto& frame : sim.port.written)
        registers.push_back(frame[2]);
    EXPECT_EQ(registers, (Bytes{0x06, 0x06, 0x06, 0x07, 0x06, 0x06, 0x07, 0x06, 0x09, 0x09, 0x06}));
}

TEST(ClockPasswords, AFailedReadLeavesTheHoursAlone)
{
    SimulatedBoard sim;
    // The board refuses register 0x06, the one the time read uses.
    sim.faults.refuse = {0x06};
    std::uint16_t hours = 77;
    EXPECT_FALSE(runClockOperation(sim.port, ClockOperation::ReadTime, {}, hours, sim.clock));
    EXPECT_EQ(hours, 77);
    // A successful read has no message to show.
    EXPECT_EQ(clockMessage(ClockOperation::ReadTime, true), nullptr);
    EXPECT_STREQ(message(clockMessage(ClockOperation::ReadTime, false)), "读取时间错误，请重试!");
}
