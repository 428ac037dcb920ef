/*
 * Drives downloadFirmware against the simulated board's boot loader held in memory, through a
 * ScriptedPort on a FakeClock, or through LateLine when answers must arrive late in fake time. The
 * tests check the boot frames' bytes, the order and pauses of a clean download, resending a
 * refused block from its header, asking again for a lost reply, late or partial replies that must
 * never pass for an acceptance, a stop request, a handshake that never succeeds, the baud switch,
 * and failures before any block is sent. DownloadTest gathers progress positions and reads back
 * the frames written.
 */
#include "upgrade/FirmwareDownload.h"

#include "BootLoader.h"
#include "support/ScriptedPort.h"
#include "upgrade/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <utility>

using namespace kvtt;
using kvtt::test::FakeClock;
using kvtt::test::ScriptedPort;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every one of the chip's blocks is filled from seeded random bytes with its checksum, but
// blockCount marks how many are sent; imageSize must cover maxBlocks whole blocks.
FirmwareImage randomImage(ChipType chip, unsigned blockCount, std::uint32_t seed)
{
    ChipLayout layout{};
    chipLayout(chip, layout);
    const auto bytes = kvtt::test::randomBytes(layout.imageSize, seed);
    FirmwareImage image;
    image.blocks.resize(layout.maxBlocks);
    image.checksums.resize(layout.maxBlocks);
    for (unsigned i = 0; i < layout.maxBlocks; ++i) {
        std::copy_n(bytes.begin() + i * FirmwareBlockSize, FirmwareBlockSize, image.blocks[i].begin());
        image.checksums[i] = blockChecksum(image.blocks[i]);
    }
    image.blockCount = blockCount;
    return image;
}

// The simulated board's frame layer and boot loader, answering in memory.
struct InMemoryBoard {
    // The boot loader is installed into the board's frame layer before any byte arrives.
    explicit InMemoryBoard(sim::BootLoaderOptions options = {}) : boot(std::move(options)) { boot.install(board); }
    // Written bytes gather in `input` across calls and are handed to the board's frame layer with
    // each write; whatever it answers is returned as the bytes that came back.
    Bytes answer(const Bytes& written)
    {
        input.insert(input.end(), written.begin(), written.end());
        Bytes out;
        board.consume(input, out);
        return out;
    }
    sim::Board board;
    sim::BootLoader boot;
    Bytes input;
};

// A line to the in-memory board on which every answer arrives `lateMs` after the frame it
// answers, in time on the fake clock: a read returns when bytes are due or at its time-out,
// like the serial port's.
class LateLine final : public Port {
public:
    LateLine(InMemoryBoard& board, FakeClock& clock, std::uint32_t lateMs) : board_(board), clock_(clock), late_(lateMs) {}
    bool open(int, std::uint32_t, int) override { return open_ = true; }
    bool applyLineSettings(std::uint32_t baud, int) override
    {
        baud_ = baud;
        return open_;
    }
    bool write(const std::uint8_t* data, std::size_t count) override
    {
        // A write takes its bytes' transmission time on the clock, and each answer byte is queued
        // to arrive `late_` ms after the write ends.
        clock_.advance(static_cast<std::uint32_t>(count * msPerByte()));
        for (std::uint8_t b : board_.answer(Bytes(data, data + count)))
            line_.push_back({clock_.now + late_, b});
        return open_;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override
    {
        // A read waits at most 1 s plus the time to receive `count` bytes.
        const std::uint32_t timeOut = clock_.now + 1000 + static_cast<std::uint32_t>(count * msPerByte());
        // When the next byte is still in flight, the clock jumps to its arrival, but never past
        // the time-out.
        if (!line_.empty() && !due(line_.front()))
            clock_.now = std::min(timeOut, std::max(clock_.now, line_.front().at));
        std::size_t n = 0;
        while (n < count && !line_.empty() && due(line_.front())) {
            buffer[n++] = line_.front().byte;
            line_.pop_front();
        }
        // Nothing due: the read used up its whole time-out, as a serial read that timed out.
        if (n == 0)
            clock_.now = std::max(clock_.now, timeOut);
        return n;
    }
    void discardInput() override
    {
        // Only bytes already arrived are dropped; bytes still in flight arrive later, which is
        // what the late-reply tests rely on.
        while (!line_.empty() && due(line_.front()))
            line_.pop_front();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    struct Arrival {
        std::uint32_t at;
        std::uint8_t byte;
    };
    // The signed difference keeps the comparison right when the 32-bit millisecond clock wraps.
    bool due(const Arrival& a) const { return static_cast<std::int32_t>(clock_.now - a.at) >= 0; }
    // Integer division: at 9600 baud 14400 / 9600 + 1 = 2 ms a byte, at 38400 it is 1 ms.
    std::uint32_t msPerByte() const { return 14400 / baud_ + 1; }

    InMemoryBoard& board_;
    FakeClock& clock_;
    std::uint32_t late_;
    std::uint32_t baud_ = 9600;
    bool open_ = false;
    std::deque<Arrival> line_;
};

// The frame the download writes at the normal rate to send the board into its boot loader, checked
// as the first two writes.
const Bytes EntryWordFrame{0xDD, 0x5A, 0x02, 0x02, 0x6B, 0x2E, 0xFF, 0x63, 0x77};

struct DownloadTest : ::testing::Test {
    FakeClock clock;
    ScriptedPort port{&clock};
    // Port index 3 opens COM 4, as CarriesTheImageIntoTheBootLoader checks.
    CommSettings settings{.portIndex = 3, .baudRate = 9600, .stopBitIndex = 0};
    std::vector<int> positions;

    void attach(InMemoryBoard& sim)
    {
        // Every write goes to the in-memory board, and its answer comes back at once.
        port.responder = [&sim](const Bytes& w) { return sim.answer(w); };
    }
    DownloadResult run(const FirmwareImage& image, ChipType chip = ChipType::AVR, int bootBaudIndex = 2)
    {
        return downloadFirmware(port, settings, image, bootBaudIndex, chip,
                                [this](int p) { positions.push_back(p); }, clock, 7);
    }
    // Boot frames sent, as (command, first payload byte).
    std::vector<std::pair<int, int>> bootFrames() const
    {
        // Only frames of the boot frame's size and start byte count; byte 1 is the command and
        // byte 3 the first payload byte.
        std::vector<std::pair<int, int>> frames;
        for (const auto& w : port.written)
            if (w.size() == Boot::FrameSize && w[0] == Boot::FrameStart)
                frames.emplace_back(w[1], w[3]);
        return frames;
    }
    int count(int command, int firstByte = -1) const
    {
        const auto frames = bootFrames();
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const auto& f) {
            return f.first == command && (firstByte < 0 || f.second == firstByte);
        }));
    }
    void expectFlashed(const InMemoryBoard& sim, const FirmwareImage& image)
    {
        // Each block sent must lie in flash at its index times FirmwareBlockSize; blocks past
        // blockCount are not checked.
        for (unsigned i = 0; i < image.blockCount; ++i)
            ASSERT_TRUE(std::equal(image.blocks[i].begin(), image.blocks[i].end(),
                                   sim.boot.flash().begin() + i * FirmwareBlockSize))
                << "block " << i;
    }
};

} // namespace

TEST(BootFrames, BytesOnTheWire)
{
    const Boot::Payload zeros{};
    Bytes finish(Boot::FrameSize, 0);
    // A frame is start, command, payload length 0x20, 32 payload bytes, 0xFF, a checksum and an
    // end byte; for Finish, 0x100 - (0x3B + 0x20) = 0xA5.
    finish[0] = 0xBB, finish[1] = 0x3B, finish[2] = 0x20, finish[35] = 0xFF, finish[36] = 0xA5, finish[37] = 0xCC;
    const auto frame = Boot::buildFrame(Boot::Finish, zeros);
    EXPECT_EQ(Bytes(frame.begin(), frame.end()), finish);

    Boot::Payload data{};
    data[0] = 0x10, data[31] = 0x01; // 0x31 + 0x20 + 0x11 = 0x62
    // The checksum is 0x100 minus the sum of command, length and payload: 0x100 - 0x62 = 0x9E.
    const auto quarter = Boot::buildFrame(0x31, data);
    EXPECT_EQ(quarter[35], 0xFF);
    EXPECT_EQ(quarter[36], 0x9E);

    struct HeaderCase {
        ChipType chip;
        unsigned block;
        std::uint32_t checksum;
        Bytes start;
    };
    // An AVR header carries the block number in one byte, an STM8 header in two, high byte first;
    // the checksum follows in two bytes, so 0x10000 keeps only its low 16 bits, 0x0000, and every
    // byte after is zero.
    const HeaderCase headers[] = {
        {ChipType::AVR, 7, 0x8080, {0x07, 0x80, 0x80, 0x00}},
        {ChipType::AVR, 239, 0x10000, {0xEF, 0x00, 0x00, 0x00}}, // a zero block sends 0x0000
        {ChipType::STM8, 0x1F3, 0xBE97, {0x01, 0xF3, 0xBE, 0x97, 0x00}},
    };
    for (const auto& h : headers) {
        const auto header = Boot::blockHeader(h.chip, h.block, h.checksum);
        EXPECT_TRUE(std::equal(h.start.begin(), h.start.end(), header.begin())) << h.block;
        EXPECT_TRUE(std::all_of(header.begin() + static_cast<std::ptrdiff_t>(h.start.size()), header.end(),
                                [](auto b) { return b == 0; }));
    }
}

TEST_F(DownloadTest, CarriesTheImageIntoTheBootLoader)
{
    InMemoryBoard sim;
    attach(sim);
    const auto image = randomImage(ChipType::AVR, 3, 11);
    ASSERT_EQ(run(image), DownloadResult::Success);
    expectFlashed(sim, image);
    EXPECT_FALSE(sim.boot.active()) << "the finish frame returns to the application";

    EXPECT_EQ(port.openedCom, 4);
    EXPECT_FALSE(port.isOpen());
    // The normal rate for the entry frames, then boot baud index 2, which is 38400.
    EXPECT_EQ(port.lineChanges, (std::vector<std::uint32_t>{9600, 38400}));
    ASSERT_GE(port.written.size(), 2u);
    EXPECT_EQ(port.written[0], EntryWordFrame);
    EXPECT_EQ(port.written[1], EntryWordFrame);
    // Two zeros before any block is sent, then done * 100 / 3 after each of the three blocks in
    // integer arithmetic: 33, 66, 100.
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 33, 66, 100}));
    // Line settle, entry writes, boot-rate settle; 20 ms after the header and each quarter and
    // before the query; the finish pause. (Each wait sleeps one tick more than it promises.)
    std::vector<std::uint32_t> sleeps{51, 11, 11, 201};
    // Six waits a block: after the header and each of its four quarters, and before the status
    // query.
    for (int b = 0; b < 3; ++b)
        sleeps.insert(sleeps.end(), 6, 21);
    sleeps.push_back(501);
    EXPECT_EQ(clock.sleeps, sleeps);
}

TEST_F(DownloadTest, Stm8BlockNumbersTakeTwoBytes)
{
    sim::BootLoaderOptions options;
    options.chip = ChipType::STM8;
    InMemoryBoard sim(options);
    attach(sim);
    // 300 blocks go beyond one byte's 255, so the block number needs two bytes.
    const auto image = randomImage(ChipType::STM8, 300, 12);
    ASSERT_EQ(run(image, ChipType::STM8), DownloadResult::Success);
    expectFlashed(sim, image);
    EXPECT_EQ(sim.boot.blocksWritten(), 300u);
}

TEST_F(DownloadTest, RefusedBlockIsResentFromItsHeader)
{
    sim::BootLoaderOptions options;
    // Block 1 is refused twice, then accepted.
    options.refuseBlock = {{1, 2}};
    InMemoryBoard sim(options);
    attach(sim);
    const auto image = randomImage(ChipType::AVR, 3, 13);
    ASSERT_EQ(run(image), DownloadResult::Success);
    expectFlashed(sim, image);
    // Block 1: each refusal is followed straight by its header again, without another query.
    const auto frames = bootFrames();
    const auto first = std::find(frames.begin(), frames.end(), std::pair<int, int>{Boot::BlockHeader, 1});
    const auto next = std::find(frames.begin(), frames.end(), std::pair<int, int>{Boot::BlockHeader, 2});
    ASSERT_TRUE(first < next);
    std::vector<int> commands;
    for (auto it = first; it != next; ++it)
        commands.push_back(it->first);
    // One try of a block: header 0x30, the quarters 0x31 to 0x34, then query 0x3A; two refusals
    // and the acceptance make three.
    const std::vector<int> once{0x30, 0x31, 0x32, 0x33, 0x34, 0x3A};
    std::vector<int> thrice;
    for (int i = 0; i < 3; ++i)
        thrice.insert(thrice.end(), once.begin(), once.end());
    EXPECT_EQ(commands, thrice);
}

TEST_F(DownloadTest, ThreeRefusalsFailTheDownload)
{
    sim::BootLoaderOptions options;
    // Three refusals end the download: block 2 is never started, no finish frame is sent and
    // progress stays at the two zeros.
    options.refuseBlock = {{1, 3}};
    InMemoryBoard sim(options);
    attach(sim);
    ASSERT_EQ(run(randomImage(ChipType::AVR, 3, 14)), DownloadResult::Failed);
    EXPECT_EQ(count(Boot::BlockHeader, 1), 3);
    EXPECT_EQ(count(Boot::BlockHeader, 2), 0);
    EXPECT_EQ(count(Boot::Finish), 0);
    EXPECT_EQ(positions, (std::vector<int>{0, 0}));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(DownloadTest, LostReplyIsAskedForAgain)
{
    sim::BootLoaderOptions options;
    // The handshake query is one, block 0's lost query is sent again, and block 1 needs one: 1 + 2
    // + 1.
    options.loseReplies = {2}; // the first block's query
    InMemoryBoard sim(options);
    attach(sim);
    const auto image = randomImage(ChipType::AVR, 2, 15);
    ASSERT_EQ(run(image), DownloadResult::Success);
    expectFlashed(sim, image);
    EXPECT_EQ(count(Boot::BlockHeader, 0), 1);
    EXPECT_EQ(count(Boot::StatusQuery), 1 + 2 + 1);
}

TEST_F(DownloadTest, LateRepliesNeverAnswerALaterBlock)
{
    // Every answer comes only after the window of the frame it answers: it is on the line when
    // the tool sends its next frame. A late "accepted" of one block must never pass for the
    // status of the next.
    struct Case {
        const char* name;
        unsigned refusals; // of block 1
        DownloadResult result;
    };
    const Case cases[] = {
        {"block 1 refused once", 1, DownloadResult::Success},
        {"block 1 refused three times", 3, DownloadResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BootLoaderOptions options;
        options.refuseBlock = {{1, c.refusals}};
        InMemoryBoard sim(options);
        FakeClock lateClock;
        ScriptedPort latePort{&lateClock};
        Bytes held;
        // Each write receives the answer to the write before it, so every reply reaches the tool
        // one frame late.
        latePort.responder = [&](const Bytes& w) {
            Bytes arrived = std::move(held);
            held = sim.answer(w);
            return arrived;
        };
        const auto image = randomImage(ChipType::AVR, 3, 21);
        const auto result = downloadFirmware(latePort, settings, image, 2, ChipType::AVR, nullptr, lateClock, 5);
        EXPECT_EQ(result, c.result);
        if (result == DownloadResult::Success) {
            EXPECT_EQ(sim.boot.blocksWritten(), 3u);
            expectFlashed(sim, image);
        } else {
            // After a failure the board must not hold all three blocks.
            EXPECT_LT(sim.boot.blocksWritten(), 3u);
        }
    }
}

TEST_F(DownloadTest, ABootLoaderThatAnswersLateNeverYieldsAFalseSuccess)
{
    // Answers up to seconds late, far beyond their windows: the download reports success only
    // when the board holds every block, and a block refused three times fails it.
    for (std::uint32_t late : {30u, 60u, 170u, 700u, 1100u, 1400u, 2600u, 4000u}) {
        for (unsigned refusals : {1u, 3u}) {
            SCOPED_TRACE("late " + std::to_string(late) + " ms, block 1 refused " + std::to_string(refusals) + "x");
            sim::BootLoaderOptions options;
            options.refuseBlock = {{1, refusals}};
            InMemoryBoard sim(options);
            FakeClock lateClock;
            LateLine line(sim, lateClock, late);
            const auto image = randomImage(ChipType::AVR, 4, 23);
            const auto result = downloadFirmware(line, settings, image, 2, ChipType::AVR, nullptr, lateClock, 5);
            if (refusals == 3) {
                EXPECT_EQ(result, DownloadResult::Failed);
            } else if (result == DownloadResult::Success) {
                expectFlashed(sim, image);
            }
        }
    }
}

TEST_F(DownloadTest, ABoardThatRestartsWithoutAnsweringItsEntryWordIsFlashed)
{
    InMemoryBoard sim;
    bool first = true;
    port.responder = [&](const Bytes& w) {
        Bytes answer = sim.answer(w);
        // std::exchange yields true only on the first call, so only the first entry frame goes
        // unanswered; the board still took it.
        if (w == EntryWordFrame && std::exchange(first, false))
            return Bytes{}; // the application restarts before it answers
        return answer;
    };
    const auto image = randomImage(ChipType::AVR, 2, 24);
    ASSERT_EQ(run(image), DownloadResult::Success);
    expectFlashed(sim, image);
}

TEST_F(DownloadTest, AStopSendsNoFurtherFrame)
{
    InMemoryBoard sim;
    port.responder = [&](const Bytes& w) {
        // Asked to stop while block 1's header goes out.
        if (w.size() == Boot::FrameSize && w[1] == Boot::BlockHeader && w[3] == 1)
            clock.stop = true;
        return sim.answer(w);
    };
    EXPECT_EQ(run(randomImage(ChipType::AVR, 3, 22)), DownloadResult::Failed);
    ASSERT_FALSE(port.written.empty());
    EXPECT_EQ(port.written.back()[1], Boot::BlockHeader);
    EXPECT_EQ(count(Boot::BlockHeader, 1), 1);
    EXPECT_EQ(count(Boot::Finish), 0);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(DownloadTest, BoardThatNeverAnswersTheHandshake)
{
    std::vector<std::uint32_t> baudAtEntryWrites;
    port.responder = [&](const Bytes& w) {
        if (w == EntryWordFrame)
            baudAtEntryWrites.push_back(port.baud);
        return Bytes{};
    };
    ASSERT_EQ(run(randomImage(ChipType::AVR, 2, 16)), DownloadResult::Failed);
    // Six entry writes, all at the normal rate: each of three attempts switches 9600 then 38400
    // and sends one handshake query.
    EXPECT_EQ(baudAtEntryWrites, std::vector<std::uint32_t>(6, 9600));
    EXPECT_EQ(port.lineChanges, (std::vector<std::uint32_t>{9600, 38400, 9600, 38400, 9600, 38400}));
    EXPECT_EQ(count(Boot::StatusQuery), 3);
    EXPECT_EQ(count(Boot::BlockHeader), 0);
    // Only the first progress zero is reported when the board never enters its boot loader.
    EXPECT_EQ(positions, (std::vector<int>{0}));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(DownloadTest, OnlyTheStatusByteOfACompleteReplyCounts)
{
    struct Case {
        const char* name;
        Bytes blockReply;
        DownloadResult result;
        int headers;
        int queries;
    };
    // A reply of seven bytes counts, and only its byte 3 matters, 0 meaning accepted. Six bytes is
    // no reply, asked three times for each of three tries: 1 + 9 queries. A status of 0x80 is a
    // refusal: three tries, one query each.
    const Case cases[] = {
        {"other bytes are anything", {0x00, 0xFF, 0x12, 0x00, 0x99, 0x77, 0x01}, DownloadResult::Success, 2, 1 + 2},
        {"six bytes are no reply", {0xBB, 0x3A, 0x01, 0x00, 0xFF, 0xC5}, DownloadResult::Failed, 3, 1 + 9},
        {"non-zero status refuses", {0xBB, 0x3A, 0x01, 0x80, 0xFF, 0x45, 0xCC}, DownloadResult::Failed, 3, 1 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock caseClock;
        ScriptedPort casePort{&caseClock};
        bool handshakeDone = false;
        casePort.responder = [&](const Bytes& w) -> Bytes {
            if (w.size() != Boot::FrameSize || w[1] != Boot::StatusQuery)
                return {};
            if (!handshakeDone) {
                handshakeDone = true;
                // The handshake reply, whose byte 3 is 0 as an accepted status.
                return {0x5A, 0x5A, 0x5A, 0x00, 0x5A, 0x5A, 0x5A};
            }
            return c.blockReply;
        };
        const auto result = downloadFirmware(casePort, settings, randomImage(ChipType::AVR, 2, 17), 2, ChipType::AVR,
                                             nullptr, caseClock, 3);
        EXPECT_EQ(result, c.result);
        int headers = 0, queries = 0;
        for (const auto& w : casePort.written) {
            headers += w.size() == Boot::FrameSize && w[1] == Boot::BlockHeader;
            queries += w.size() == Boot::FrameSize && w[1] == Boot::StatusQuery;
        }
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(queries, c.queries);
    }
}

TEST_F(DownloadTest, BootBaudIndexOutsideTheListKeepsTheNormalRate)
{
    InMemoryBoard sim;
    attach(sim);
    // Boot baud index 5 is outside the list, so the line stays at 9600 throughout.
    ASSERT_EQ(run(randomImage(ChipType::AVR, 1, 18), ChipType::AVR, 5), DownloadResult::Success);
    EXPECT_EQ(port.lineChanges, (std::vector<std::uint32_t>{9600}));
}

TEST_F(DownloadTest, EmptyImageGoesStraightToTheFinish)
{
    InMemoryBoard sim;
    attach(sim);
    ASSERT_EQ(run(randomImage(ChipType::AVR, 0, 19)), DownloadResult::Success);
    // With no block, progress goes from 0 straight to 100.
    EXPECT_EQ(bootFrames().size(), 3u); // handshake query, two finish frames
    EXPECT_EQ(count(Boot::Finish), 2);
    EXPECT_EQ(positions, (std::vector<int>{0, 100}));
}

TEST_F(DownloadTest, FailuresBeforeTheBlocks)
{
    const auto image = randomImage(ChipType::AVR, 1, 20);

    port.failOpen = true;
    // A port that will not open is reported before anything is written.
    EXPECT_EQ(run(image), DownloadResult::CannotOpenPort);
    EXPECT_TRUE(port.written.empty());

    // Unsupported chip: refused before the board is restarted into its boot loader.
    port.failOpen = false;
    const int opens = port.openCalls;
    EXPECT_EQ(run(image, ChipType::STM32), DownloadResult::ChipNotSupported);
    // The unchanged open count shows STM32 is refused before the port is opened.
    EXPECT_EQ(port.openCalls, opens);

    // A handshake query that cannot be written ends at once, without further attempts.
    port.failWrite = true;
    EXPECT_EQ(run(image), DownloadResult::Failed);
    // One attempt only, with its two rate changes, unlike the six changes when the board merely
    // stays silent.
    EXPECT_EQ(port.lineChanges.size(), 2u);
    EXPECT_FALSE(port.isOpen());
}
