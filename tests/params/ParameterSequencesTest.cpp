/*
 * Drives readParameters and writeParameters through a scripted port whose replies come from
 * FakeBoard, a register map that stores writes, answers reads, refuses chosen registers and logs
 * when each request arrived. A run enters setup with register 0x00, then takes the word registers
 * 0x10 to 0x3F and the text blocks, plus the counter block 0xAA for reads only, and ends by
 * exiting with register 0x01. The tests check that order of requests, the exact first and last
 * frames, the pauses a write takes and the progress positions. They also check how a refused
 * frame, a silent board or a port that will not open ends the run.
 */
#include "params/ParameterSequences.h"
#include "protocol/BmsProtocol.h"
#include "support/ScriptedPort.h"

#include "support/Frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kvtt;
using kvtt::test::FakeClock;
using kvtt::test::ScriptedPort;
using kvtt::test::replyFrame;
using Bytes = std::vector<std::uint8_t>;

namespace {


// A small board behind the scripted port: words and blocks by register, a set of registers
// it refuses, and a record of the time each request arrived.
struct FakeBoard {
    std::map<std::uint8_t, Bytes> blocks;
    std::map<std::uint8_t, std::uint16_t> words;
    std::set<std::uint8_t> refuse;
    bool silent = false;
    std::vector<std::uint32_t> arrivals;
    FakeClock* clock = nullptr;

    // A frame is start byte, command, register, length, data, two checksum bytes and end byte, so
    // a stored block is bytes 4 up to the last three. Writes to registers outside both ranges,
    // such as 0x00 and 0x01, are only acknowledged. A read of an unknown block register answers
    // with an empty block inserted by the map.
    Bytes answer(const Bytes& request)
    {
        // Logged before the silent and refusal checks, so every request's arrival time is kept.
        arrivals.push_back(clock->now);
        if (silent)
            return {};
        const std::uint8_t cmd = request[1], reg = request[2];
        // A refusal is status 0x80 with no data. It is checked before any write is stored, so a
        // refused register never changes.
        if (refuse.count(reg))
            return replyFrame(reg, 0x80, {});
        if (cmd == 0x5A) {
            if (reg >= 0x10 && reg <= 0x3F)
                words[reg] = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
            else if (reg >= 0xA0)
                blocks[reg] = Bytes(request.begin() + 4, request.end() - 3);
            return replyFrame(reg, 0, {});
        }
        if (reg >= 0x10 && reg <= 0x3F)
            return replyFrame(reg, 0, {static_cast<std::uint8_t>(words[reg] >> 8), static_cast<std::uint8_t>(words[reg])});
        return replyFrame(reg, 0, blocks[reg]);
    }
};

struct SequenceTest : ::testing::Test {
    FakeClock clock;
    ScriptedPort port{&clock};
    FakeBoard board;
    std::vector<int> positions;
    // Collects every position the sequence reports, in order.
    ParameterProgress progress = [this](int p) { positions.push_back(p); };

    // Every word register reads as 0x1000 plus its number, so a read value shows which register
    // and byte it came from. Text blocks carry their own count byte: 0xA0 holds ABC, 0xA1 is
    // empty, 0xA2 holds 42. The 22-byte 0xAA block has 7 in its second byte.
    void SetUp() override
    {
        board.clock = &clock;
        port.responder = [this](const Bytes& request) { return board.answer(request); };
        for (int r = 0x10; r <= 0x3F; ++r)
            board.words[static_cast<std::uint8_t>(r)] = static_cast<std::uint16_t>(0x1000 + r);
        board.blocks[0xA0] = {3, 'A', 'B', 'C'};
        board.blocks[0xA1] = {0};
        board.blocks[0xA2] = {2, '4', '2'};
        board.blocks[0xAA] = Bytes(22, 0);
        board.blocks[0xAA][1] = 7;
    }

    // (command, register) of every request sent.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> requests() const
    {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
        for (const auto& w : port.written)
            out.emplace_back(w[1], w[2]);
        return out;
    }
};

// Inclusive on both ends: range(1, 3) is {1, 2, 3}.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(SequenceTest, ReadTakesEveryRegisterInOrderWithoutPauses)
{
    ParameterSet set;
    set.CycleCount = 999; // a read starts from an all-zero set
    const auto r = readParameters(port, {4, 19200, TwoStopBits}, set, progress, clock);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.failedRegister, NoFailure);
    EXPECT_EQ(port.openedCom, 4);
    EXPECT_EQ(port.baud, 19200u);
    EXPECT_EQ(port.stopBits, TwoStopBits);
    EXPECT_EQ(port.closeCalls, 1);

    // One enter, 48 word reads, 4 block reads and one exit make 54 frames, matching the 54
    // positions checked below.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> expected{{0x5A, 0x00}};
    for (int reg = 0x10; reg <= 0x3F; ++reg)
        expected.emplace_back(0xA5, reg);
    for (int reg : {0xA0, 0xA1, 0xA2, 0xAA})
        expected.emplace_back(0xA5, reg);
    expected.emplace_back(0x5A, 0x01);
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(port.written.front(), (Bytes{0xDD, 0x5A, 0x00, 0x02, 0x3A, 0x5C, 0xFF, 0x68, 0x77}));
    EXPECT_EQ(port.written.back(), (Bytes{0xDD, 0x5A, 0x01, 0x02, 0x00, 0x00, 0xFF, 0xFD, 0x77}));
    // A read takes no pauses at all, unlike the write below.
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(positions, range(1, 54));

    // Register 0x17 read as 0x1017. The next three fields take single bytes of words: 0x10 is a
    // high byte, 0x38 and 0x3F are low bytes.
    EXPECT_EQ(set.CycleCount, 0x1017u);
    EXPECT_EQ(set.HardChgOverCurrent, 0x10u);
    EXPECT_EQ(set.HardDsgOverCurrent, 0x38u);
    EXPECT_EQ(set.DsgOCRDelay, 0x3Fu);
    EXPECT_EQ(parameterText(set, TextField::ManufacturerName), "ABC");
    EXPECT_EQ(parameterText(set, TextField::DeviceName), "");
    EXPECT_EQ(parameterText(set, TextField::BarCode), "42");
    EXPECT_EQ(set.ProtectionCounts[0], 7u);
}

TEST_F(SequenceTest, WriteSendsEveryRegisterWithItsPauses)
{
    ParameterSet set;
    for (int reg = 0x10; reg <= 0x3F; ++reg)
        storeRegisterWord(set, static_cast<std::uint8_t>(reg), static_cast<std::uint16_t>(0x2000 + reg));
    set.OverDisCurrent = 65536; // 0 mA goes to the board as 0x0000
    setParameterText(set, TextField::DeviceName, "KVT");
    const auto r = writeParameters(port, {1, 9600, OneStopBit}, set, progress, clock);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(port.closeCalls, 1);

    // A write skips the 0xAA counter block, so it sends 53 frames.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> expected{{0x5A, 0x00}};
    for (int reg = 0x10; reg <= 0x3F; ++reg)
        expected.emplace_back(0x5A, reg);
    for (int reg : {0xA0, 0xA1, 0xA2})
        expected.emplace_back(0x5A, reg);
    expected.emplace_back(0x5A, 0x01);
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(port.written.back(), (Bytes{0xDD, 0x5A, 0x01, 0x02, 0x28, 0x28, 0xFF, 0xAD, 0x77}));
    EXPECT_EQ(board.words[0x3F], 0x203F);
    // OverDisCurrent's 65536 arrived at register 0x29 as 0.
    EXPECT_EQ(board.words[0x29], 0);
    EXPECT_EQ(board.blocks[0xA1], (Bytes{3, 'K', 'V', 'T'}));
    // An empty manufacturer name is sent as a lone count byte of 0.
    EXPECT_EQ(board.blocks[0xA0], (Bytes{0}));

    // More than 10 ms between the end of one request's exchange and the next request, and
    // more than 500 ms after the exit before the run ends.
    std::uint32_t slept = 0;
    for (auto ms : clock.sleeps)
        slept += ms;
    // There are 52 gaps between 53 frames, each over 10 ms but under 12, plus over 500 ms after
    // the exit. That gives a lower bound of 52 x 11 + 501 = 1073 ms and an upper bound of 52 x 12
    // + 510 = 1134 ms.
    EXPECT_GE(slept, 52u * 11 + 501);
    EXPECT_LT(slept, 52u * 12 + 510);
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_GT(clock.sleeps.back(), 500u);
    auto expectedPositions = range(1, 52);
    expectedPositions.push_back(50);
    EXPECT_EQ(positions, expectedPositions);
}

TEST_F(SequenceTest, AFailingFrameEndsTheRunAndOnlyAReadStillLeavesSetupMode)
{
    // A read changes nothing, so once the board is in setup mode a failed read still sends the
    // exit with 0; a failed write sends nothing more (its exit with 0x2828 would store a
    // half-written set).
    struct Case {
        const char* name;
        bool write;
        std::set<std::uint8_t> refused;
        int failedRegister;
        std::size_t framesSent; // the exit frame included, when one is sent
        int lastPosition;
        bool exitSent;
        bool exitConfirmed;
    };
    // framesSent counts the enter frame, each good frame, the refused one, and the exit when sent.
    // Positions advance only on success: enter is 1 and register 0x10 is 2, so a run stopped at
    // 0x25 last reports 0x24 - 0x10 + 2 = 22. A read stopped at 0xAA last reports 52, after the
    // three text blocks.
    const Case cases[] = {
        {"read: setup refused", false, {0x00}, 0x00, 1, 0, false, false},
        {"write: setup refused", true, {0x00}, 0x00, 1, 0, false, false},
        {"write: fails at 0x25", true, {0x25}, 0x25, 1 + (0x25 - 0x10) + 1, 0x24 - 0x10 + 2, false, false},
        {"read: fails at 0x25", false, {0x25}, 0x25, 1 + (0x25 - 0x10) + 1 + 1, 0x24 - 0x10 + 2, true, true},
        {"read: fails at the counters", false, {0xAA}, 0xAA, 1 + 48 + 4 + 1, 52, true, true},
        {"read: fails at 0x25, exit refused too", false, {0x25, 0x01}, 0x25, 1 + (0x25 - 0x10) + 1 + 1,
         0x24 - 0x10 + 2, true, false},
        {"write: fails at the bar code", true, {0xA2}, 0xA2, 1 + 48 + 3, 51, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is rerun so each case starts from fresh board contents. The words are then
        // emptied, so only registers written in this case appear and unwritten ones read as 0.
        SetUp();
        port.written.clear();
        board.words.clear();
        positions.clear();
        board.refuse = c.refused;
        ParameterSet set;
        // A known value at 0x24, the register just before the failing one, shows whether it
        // reached the board.
        storeRegisterWord(set, 0x24, 4250);
        const int closesBefore = port.closeCalls;
        const auto r = c.write ? writeParameters(port, {}, set, progress, clock) : readParameters(port, {}, set, progress, clock);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.failedRegister, c.failedRegister);
        EXPECT_EQ(port.written.size(), c.framesSent);
        EXPECT_EQ(positions.empty() ? 0 : positions.back(), c.lastPosition);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.closeCalls, closesBefore + 1);
        const auto sent = requests();
        const auto exits = std::count_if(sent.begin(), sent.end(), [](const auto& q) { return q.second == 0x01; });
        EXPECT_EQ(exits, c.exitSent ? 1 : 0);
        if (c.exitSent)
            EXPECT_EQ(port.written.back(), (Bytes{0xDD, 0x5A, 0x01, 0x02, 0x00, 0x00, 0xFF, 0xFD, 0x77}));
        EXPECT_EQ(r.setupLeftAfterFailure, c.exitConfirmed);
        if (c.write && c.failedRegister == 0x25) {
            // Registers 0x10 to 0x24 are stored, 21 of them; the refused 0x25 is not.
            EXPECT_EQ(board.words.size(), 0x25u - 0x10u);
            EXPECT_EQ(board.words[0x24], 4250);
        }
    }
}

TEST_F(SequenceTest, SilentBoardAndPortThatWillNotOpen)
{
    board.silent = true;
    ParameterSet set;
    const std::uint32_t start = clock.now;
    const auto r = readParameters(port, {}, set, progress, clock);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failedRegister, 0x00);
    EXPECT_EQ(port.written.size(), 1u);
    // Only the enter frame went out, and no position was reported because nothing succeeded.
    EXPECT_LT(clock.now - start, 2 * ReplyLimitMs) << "one frame's time-out, not one per register";
    EXPECT_TRUE(positions.empty());

    ScriptedPort closed{&clock};
    closed.failOpen = true;
    const auto w = writeParameters(closed, {}, set, progress, clock);
    EXPECT_FALSE(w.opened);
    EXPECT_FALSE(w.ok());
    EXPECT_TRUE(closed.written.empty());
}
