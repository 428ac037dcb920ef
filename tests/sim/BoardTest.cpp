/*
 * Tests the simulated board's register handlers, setup mode, stream parsing and fault injection.
 * Handlers are registered per register for reads and writes, and those marked setupOnly are
 * refused with status 0x80 until a write handler turns setup mode on. consume takes a byte stream
 * that may hold noise and frames cut in pieces, removes the bytes it used and appends the replies
 * in order. handleFrame answers a single frame under a Faults set that can corrupt, refuse or mute
 * the reply for chosen registers.
 */
#include "Board.h"

#include "protocol/BmsProtocol.h"

#include <gtest/gtest.h>

using namespace kvtt;
using namespace kvtt::sim;

TEST(SimBoard, AnswersRefusesAndKeepsSetupMode)
{
    Board board;
    std::uint16_t stored = 0;
    // Only the word 0x3A5C turns setup mode on, and the handler reports success only for that
    // word.
    board.onWriteWord(0x00, [&](std::uint16_t w) { board.setSetupMode(w == 0x3A5C); return w == 0x3A5C; });
    board.onReadWord(0x10, [&] { return std::optional<std::uint16_t>(stored); }, {.setupOnly = true});
    board.onWriteWord(0x10, [&](std::uint16_t w) { stored = w; return true; }, {.setupOnly = true});

    Bytes in = buildReadRequest(0x10), out;
    board.consume(in, out);
    // A refusal is a reply with status 0x80 and no data.
    EXPECT_EQ(out, Board::reply(0x10, 0x80, {})) << "parameter read refused outside setup mode";

    const std::uint8_t enter[] = {0x3A, 0x5C}, value[] = {0x12, 0x34};
    Bytes stream = buildWriteRequest(0x00, enter);
    const Bytes write = buildWriteRequest(0x10, value), read = buildReadRequest(0x10), unknown = buildReadRequest(0x99);
    // These noise bytes draw no reply; the expected output below holds only the four frames'
    // replies.
    stream.insert(stream.end(), {0x00, 0x13}); // line noise between frames
    stream.insert(stream.end(), write.begin(), write.end());
    stream.insert(stream.end(), read.begin(), read.end());
    stream.insert(stream.end(), unknown.begin(), unknown.end());
    out.clear();
    // Fed in two pieces, split inside a frame.
    Bytes first(stream.begin(), stream.begin() + 12), rest(stream.begin() + 12, stream.end());
    board.consume(first, out);
    first.insert(first.end(), rest.begin(), rest.end());
    board.consume(first, out);
    EXPECT_TRUE(first.empty());

    // Replies come in order: setup-mode entry accepted, write accepted, read returning 0x12 0x34,
    // then the unregistered register 0x99 refused with 0x80.
    Bytes expected = Board::reply(0x00, 0, {});
    for (const Bytes& r : {Board::reply(0x10, 0, {}), Board::reply(0x10, 0, Bytes{0x12, 0x34}), Board::reply(0x99, 0x80, {})})
        expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(out, expected);
}

TEST(SimBoard, FaultsShapeTheReplies)
{
    Board board;
    board.onRead(0x03, [] { return std::optional<Bytes>(Bytes{1, 2}); });
    Faults faults;
    faults.corrupt = {0x03};
    // A corrupted reply still arrives, but it differs from the clean reply.
    auto r = board.handleFrame(CommandRead, 0x03, {}, faults);
    ASSERT_TRUE(r);
    EXPECT_NE(*r, Board::reply(0x03, 0, Bytes{1, 2}));
    faults = {};
    faults.refuse = {0x03, 0x02};
    EXPECT_EQ(board.handleFrame(CommandRead, 0x03, {}, faults), Board::reply(0x03, 0x80, {}));
    // A refused write is not carried out.
    int writes = 0;
    board.onWriteWord(0x02, [&](std::uint16_t) { ++writes; return true; });
    const std::uint8_t word[] = {0x6B, 0x2E};
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x02, word, faults), Board::reply(0x02, 0x80, {}));
    EXPECT_EQ(writes, 0);
    faults = {};
    faults.mute = {0x03};
    // A muted register gives an empty optional: no reply at all.
    EXPECT_FALSE(board.handleFrame(CommandRead, 0x03, {}, faults));
}
