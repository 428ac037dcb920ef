/*
 * Tests the frame layer against a scripted port and a fake clock. It covers how read and write
 * requests are built and how a reply is collected and checked: start byte, register, status bit 7,
 * checksum and length against the request. It also covers which LinkFailure each fault gives.
 * Timing rules are tested too: the reply limit, replies in pieces, settling the line after a
 * time-out, bytes already on the line before a request, a stop that keeps further requests from
 * going out, and waitMilliseconds on the fake and the steady clocks.
 */
#include "protocol/BmsProtocol.h"
#include "support/ScriptedPort.h"

#include "support/Frames.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kvtt;
using kvtt::test::FakeClock;
using kvtt::test::ScriptedPort;
using kvtt::test::replyFrame;
using Bytes = std::vector<std::uint8_t>;

namespace {


// Each test starts with the port open at 9600 baud, the rate the time-out arithmetic below uses.
struct ProtocolTest : ::testing::Test {
    FakeClock clock;
    ScriptedPort port{&clock};
    void SetUp() override { port.open(1, 9600, 0); }
};

} // namespace

TEST(FrameBytes, MatchTheDocumentedExamples)
{
    // The two bytes before 0x77 are 0x10000 minus the sum of the register, length and data bytes:
    // 0x10000 - 0x03 = 0xFFFD. For the write, 0x10000 - (0x01 + 0x02 + 0x28 + 0x28) = 0xFFAD. With
    // a sum of 0 the checksum comes out as 0x0000.
    EXPECT_EQ(buildReadRequest(0x03), (Bytes{0xDD, 0xA5, 0x03, 0x00, 0xFF, 0xFD, 0x77}));
    EXPECT_EQ(buildReadRequest(0x00), (Bytes{0xDD, 0xA5, 0x00, 0x00, 0x00, 0x00, 0x77}));
    const Bytes word{0x28, 0x28};
    EXPECT_EQ(buildWriteRequest(0x01, word), (Bytes{0xDD, 0x5A, 0x01, 0x02, 0x28, 0x28, 0xFF, 0xAD, 0x77}));
}

TEST_F(ProtocolTest, WriteWordSendsTheFrameAndAcceptsThePositiveReply)
{
    // The reply echoes register 0x01 with status 0 and no data, so its checksum bytes are 0.
    port.queue({0xDD, 0x01, 0x00, 0x00, 0x00, 0x00, 0x77});
    EXPECT_TRUE(exitFactoryMode(port, 0x2828, clock));
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], (Bytes{0xDD, 0x5A, 0x01, 0x02, 0x28, 0x28, 0xFF, 0xAD, 0x77}));
}

TEST_F(ProtocolTest, StatusBitSevenRefusesOtherStatusBitsAreIgnored)
{
    std::uint32_t value = 77;
    // Only bit 7 of the status refuses: 0x80 is refused, while 0x7F, with every other bit set, is
    // accepted.
    port.queue(replyFrame(0x10, 0x80, {0x12, 0x34}));
    EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), LinkFailure::Refused);
    EXPECT_EQ(value, 77u);
    port.queue(replyFrame(0x10, 0x7F, {0x12, 0x34}));
    EXPECT_TRUE(readWord(port, 0x10, value, clock));
    EXPECT_EQ(value, 0x1234u);
}

TEST_F(ProtocolTest, TheEndByteIsNotCheckedTheStartByteAndChecksumAre)
{
    Bytes odd = replyFrame(0x10, 0x00, {0xAB, 0xCD});
    odd.back() = 0x00;
    port.queue(odd);
    std::uint32_t value = 0;
    EXPECT_TRUE(readWord(port, 0x10, value, clock));
    EXPECT_EQ(value, 0xABCDu);

    Bytes noStart = replyFrame(0x10, 0x00, {0xAB, 0xCD});
    noStart[0] = 0x00;
    port.queue(noStart);
    value = 1;
    EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), LinkFailure::WrongReply);

    Bytes bad = replyFrame(0x10, 0x00, {0xAB, 0xCD});
    // Byte 6 is the first checksum byte of a reply with two data bytes, after start, register,
    // status, length and the data.
    bad[6] ^= 1;
    port.queue(bad);
    EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), LinkFailure::BadChecksum);
    EXPECT_EQ(value, 1u);
}

TEST_F(ProtocolTest, ARefusalIsKnownAsSoonAsItsShortFrameIsIn)
{
    // A refused read carries no data: its frame is shorter than the data reply asked for.
    port.queue(replyFrame(0x10, 0x80, {}));
    const std::uint32_t start = clock.now;
    std::uint32_t value = 0;
    EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), LinkFailure::Refused);
    // Far less than a time-out: the short frame's length field already says it is complete.
    EXPECT_LT(clock.now - start, 100u) << "no read waited for bytes that never come";
}

TEST_F(ProtocolTest, ALateReplyToAnEarlierRequestIsPassedOverAndTheAnswerBehindItTaken)
{
    // Request 1 (0x03) gave up; its reply arrives while request 2 (0x04) waits, then the
    // answer to request 2. Noise before a reply is passed over the same way.
    port.queue(replyFrame(0x03, 0x00, Bytes(27, 0x14)), 300);
    port.queue(replyFrame(0x04, 0x00, {0x0C, 0xE4}), 400);
    RegisterBlock block{};
    ASSERT_TRUE(readRegister(port, 0x04, block, clock));
    EXPECT_EQ(block[0], 2);
    // block[0] is the data length and the data follow it: 0x0C << 8 | 0xE4 = 3300.
    EXPECT_EQ(block[1] << 8 | block[2], 3300);

    // Stray bytes, including 0xDD bytes that look like frame starts, come before the real reply
    // and are passed over.
    port.queue({0x00, 0xDD, 0x77, 0xDD, 0x10});
    port.queue(replyFrame(0x10, 0x00, {0x12, 0x34}), 100);
    std::uint32_t value = 0;
    ASSERT_TRUE(readWord(port, 0x10, value, clock));
    EXPECT_EQ(value, 0x1234u);

    // A reply 1.2 s late is still inside the limit.
    port.queue(replyFrame(0x01, 0x00, {}), 1200);
    EXPECT_TRUE(exitFactoryMode(port, 0, clock));
}

TEST_F(ProtocolTest, EachFailureSaysWhy)
{
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        LinkFailure expected;
    };
    Bytes badSum = replyFrame(0x10, 0x00, {1, 2});
    // Inverting the second data byte keeps the frame well formed but makes its checksum wrong.
    badSum[5] ^= 0xFF;
    const Bytes good = replyFrame(0x10, 0x00, {1, 2});
    const Case cases[] = {
        {"silence", {}, LinkFailure::NoReply},
        {"another register's reply", {replyFrame(0x11, 0x00, {1, 2})}, LinkFailure::WrongReply},
        {"a write's reply to a read", {replyFrame(0x10, 0x00, {})}, LinkFailure::WrongReply},
        {"checksum", {badSum}, LinkFailure::BadChecksum},
        {"refused", {replyFrame(0x10, 0x80, {})}, LinkFailure::Refused},
        {"cut short", {Bytes(good.begin(), good.begin() + 6)}, LinkFailure::Incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.chunks.clear();
        for (const Bytes& chunk : c.chunks)
            port.queue(chunk);
        std::uint32_t value = 0;
        EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), c.expected);
    }
    port.failWrite = true;
    std::uint32_t value = 0;
    EXPECT_EQ(readWord(port, 0x10, value, clock).failure(), LinkFailure::NotSent);
}

TEST_F(ProtocolTest, AfterATimeOutTheLineSettlesBeforeTheNextRequest)
{
    std::uint32_t value = 0;
    // With nothing queued the read times out, and its last sleep is the settle pause.
    EXPECT_FALSE(readWord(port, 0x10, value, clock));
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.back(), SettleAfterTimeoutMs);
    const int discards = port.discardCalls;
    port.queue(replyFrame(0x10, 0x80, {}));
    // A refused read adds exactly one discard call: a refusal is a complete answer, so no settle
    // pause follows it.
    EXPECT_FALSE(readWord(port, 0x10, value, clock));
    EXPECT_EQ(port.discardCalls, discards + 1) << "a refusal is an answer: nothing to settle";
}

TEST_F(ProtocolTest, ReplyInPiecesIsAssembled)
{
    const Bytes reply = replyFrame(0x03, 0x00, {1, 2, 3, 4});
    port.queue({reply.begin(), reply.begin() + 2}, 100);
    port.queue({reply.begin() + 2, reply.begin() + 3}, 400);
    port.queue({reply.begin() + 3, reply.end()}, 900); // the last piece lands before 1500 ms
    RegisterBlock block{};
    ASSERT_TRUE(readRegister(port, 0x03, block, clock));
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(block[4], 4);
}

TEST_F(ProtocolTest, PiecesPastTheLimitFail)
{
    const Bytes reply = replyFrame(0x10, 0x00, {1, 2});
    port.queue({reply.begin(), reply.begin() + 3}, 0);
    // One silent read costs 1000 ms plus 6 bytes at 2 ms each, 1012 ms. Two cost 2024 ms, past the
    // limit that the pieces of the previous test stayed inside.
    port.queue({}, 0); // silence: one read time-out (1000 + 6 x 2 ms at 9600), limit not yet reached
    port.queue({}, 0); // a second one: the limit has passed when it is checked
    port.queue({reply.begin() + 3, reply.end()}, 0);
    std::uint32_t value = 0;
    EXPECT_FALSE(readWord(port, 0x10, value, clock));
}

TEST_F(ProtocolTest, SilentBoardFailsAfterOneToTwoSeconds)
{
    const std::uint32_t start = clock.now;
    EXPECT_FALSE(writeWord(port, 0x00, 0x3A5C, clock));
    const std::uint32_t took = clock.now - start;
    EXPECT_GE(took, 1500u);
    EXPECT_LE(took, 2500u);
}

TEST_F(ProtocolTest, ReadRegisterTakesLengthZeroAndRefusesOversizeLengths)
{
    port.queue(replyFrame(0x05, 0x00, {}));
    RegisterBlock block{};
    block[0] = 9;
    // Length 0 is accepted and overwrites the earlier 9 in block[0] with 0.
    ASSERT_TRUE(readRegister(port, 0x05, block, clock));
    EXPECT_EQ(block[0], 0);

    // 64 data bytes fit: block[64] is the last data byte.
    Bytes big = replyFrame(0x05, 0x00, Bytes(64, 0x31));
    port.queue(big);
    ASSERT_TRUE(readRegister(port, 0x05, block, clock));
    EXPECT_EQ(block[0], 64);
    EXPECT_EQ(block[64], 0x31);

    // A hand-built frame announcing 65 data bytes, one over the cap; its failure leaves block[0]
    // at 3.
    Bytes over{0xDD, 0x05, 0x00, 65};
    over.resize(4 + 65 + 3, 0x20);
    port.queue(over);
    block[0] = 3;
    EXPECT_FALSE(readRegister(port, 0x05, block, clock));
    EXPECT_EQ(block[0], 3);
}

TEST_F(ProtocolTest, WhatWaitsOnTheLineIsNeverTakenForTheNextReply)
{
    // A reply that came after its request gave up, a stray byte, the tail of a refused frame:
    // each is on the line when the next request goes out, and the good reply after it reads
    // correctly.
    const Bytes lateBasicInfo = replyFrame(0x03, 0x00, Bytes(27, 0x14));
    const Bytes refusedTail(20, 0x31);
    struct Case {
        const char* name;
        Bytes waiting;
    };
    const Case cases[] = {{"late reply", lateBasicInfo}, {"stray byte", {0x77}}, {"refused frame's tail", refusedTail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // stale holds bytes already on the line before the request goes out. Each kind is tried
        // before a block read, a word read and a write.
        port.stale.assign(c.waiting.begin(), c.waiting.end());
        port.queue(replyFrame(0x04, 0x00, {0x0C, 0xE4, 0x0C, 0xE5}));
        RegisterBlock block{};
        ASSERT_TRUE(readRegister(port, 0x04, block, clock));
        EXPECT_EQ(block[0], 4);
        EXPECT_EQ(block[1] << 8 | block[2], 3300);

        port.stale.assign(c.waiting.begin(), c.waiting.end());
        port.queue(replyFrame(0x10, 0x00, {0x12, 0x34}));
        std::uint32_t value = 0;
        ASSERT_TRUE(readWord(port, 0x10, value, clock));
        EXPECT_EQ(value, 0x1234u);

        port.stale.assign(c.waiting.begin(), c.waiting.end());
        port.queue(replyFrame(0x01, 0x00, {}));
        EXPECT_TRUE(exitFactoryMode(port, 0x2828, clock));
    }
}

TEST_F(ProtocolTest, AReplyNamingAnotherRegisterIsNotThisRequestsReply)
{
    // The answer to an earlier request that gave up arrives while the next one waits: its
    // checksum is right, but it answers another register.
    port.queue(replyFrame(0x03, 0x00, Bytes(27, 0x14)), 200);
    RegisterBlock block{};
    block[0] = 7;
    EXPECT_EQ(readRegister(port, 0x04, block, clock).failure(), LinkFailure::WrongReply);
    EXPECT_EQ(block[0], 7);

    port.queue(replyFrame(0x10, 0x00, {0x12, 0x34}), 200);
    std::uint32_t value = 0;
    EXPECT_EQ(readWord(port, 0x11, value, clock).failure(), LinkFailure::WrongReply);

    port.queue(replyFrame(0x10, 0x00, {}), 200);
    EXPECT_EQ(writeWord(port, 0x11, 1, clock).failure(), LinkFailure::WrongReply);
}

TEST_F(ProtocolTest, OversizeReplyIsCollectedToTheCapBeforeItIsRefused)
{
    // The reply announces 200 data bytes; 64 + 7 of them arrive in two pieces (the second one
    // still on its way when the header has come). None of them may become the next reply.
    Bytes over{0xDD, 0x05, 0x00, 200};
    // The frame is cut at 64 + 7 bytes: the 64-byte data cap plus the framing bytes.
    over.resize(64 + 7, 0x42);
    port.queue({over.begin(), over.begin() + 4});
    // The rest arrives 30 ms after the header was read; it has to be drained with the frame rather
    // than left for the next read.
    port.queue({over.begin() + 4, over.end()}, 30);
    RegisterBlock block{};
    EXPECT_FALSE(readRegister(port, 0x05, block, clock));

    // A clean read right after shows that none of the oversize frame was left behind.
    port.queue(replyFrame(0x05, 0x00, {'H', 'W'}));
    ASSERT_TRUE(readRegister(port, 0x05, block, clock));
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 'H');
}

TEST_F(ProtocolTest, NoRequestGoesOutOnceAStopIsAsked)
{
    port.queue(replyFrame(0x00, 0x00, {}));
    ASSERT_TRUE(enterFactoryMode(port, clock));
    // Once the clock reports a stop, each of the four request kinds fails without writing, so only
    // the enter frame was sent.
    clock.stop = true;
    port.queue(replyFrame(0x10, 0x00, {}));
    // A zero-count block for writeRegister.
    const std::uint8_t count[] = {0};
    RegisterBlock block{};
    std::uint32_t value = 0;
    EXPECT_FALSE(writeWord(port, 0x10, 1, clock));
    EXPECT_FALSE(readWord(port, 0x10, value, clock));
    EXPECT_FALSE(readRegister(port, 0x03, block, clock));
    EXPECT_FALSE(writeRegister(port, 0x07, count, clock));
    EXPECT_EQ(port.written.size(), 1u);
}

TEST_F(ProtocolTest, WriteRegisterSendsTheCountByteFirst)
{
    port.queue({0xDD, 0x07, 0x00, 0x00, 0x00, 0x00, 0x77});
    const Bytes block{5, 'a', 'b', 'c', 'd', 'e', 0xEE};
    ASSERT_TRUE(writeRegister(port, 0x07, block, clock));
    const Bytes& sent = port.written.at(0);
    // The length byte is the count plus the count byte itself, 5 + 1 = 6, and the trailing 0xEE
    // beyond the count is not sent. Six data bytes plus 7 framing bytes make 13.
    EXPECT_EQ(sent[3], 6);
    EXPECT_EQ(Bytes(sent.begin() + 4, sent.begin() + 10), Bytes(block.begin(), block.begin() + 6));
    EXPECT_EQ(sent.size(), 6u + 7u);

    const Bytes shortBlock{5, 'a'};
    // A count of 5 with only one data byte is refused before anything is written.
    EXPECT_FALSE(writeRegister(port, 0x07, shortBlock, clock));
    EXPECT_EQ(port.written.size(), 1u);
}

TEST_F(ProtocolTest, WriteErrorFailsWithoutWaiting)
{
    port.failWrite = true;
    const std::uint32_t start = clock.now;
    EXPECT_FALSE(enterFactoryMode(port, clock));
    // The fake clock does not move at all: there is no wait after a failed write.
    EXPECT_EQ(clock.now, start);
}

TEST(WaitMilliseconds, ReturnsOnlyAfterMoreThanTheTime)
{
    // On a clock that has only its tick counter, "more than 30" is 31 ticks.
    FakeClock clock;
    const std::uint32_t start = clock.now;
    waitMilliseconds(30, clock);
    EXPECT_GE(clock.now - start, 31u);
    EXPECT_FALSE(clock.sleeps.empty()); // it sleeps rather than spinning

    // The steady clocks measure the wait itself, finer than their tick counter.
    std::atomic<bool> stop{false};
    StoppableClock stoppable(stop);
    // Even 0 ms must take measurable time: each wait is strictly longer than asked.
    for (Clock* steady : {&steadyClock(), static_cast<Clock*>(&stoppable)}) {
        for (std::uint32_t ms : {0u, 1u, 7u}) {
            const auto t0 = std::chrono::steady_clock::now();
            waitMilliseconds(ms, *steady);
            EXPECT_GT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms));
        }
    }
}

TEST(WaitMilliseconds, AStopEndsTheWait)
{
    std::atomic<bool> stop{true};
    StoppableClock clock(stop);
    const auto t0 = std::chrono::steady_clock::now();
    waitMilliseconds(60000, clock);
    // sleep on a stopped clock returns early as well.
    clock.sleep(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)) << "the minute-long waits were cut short";
}
