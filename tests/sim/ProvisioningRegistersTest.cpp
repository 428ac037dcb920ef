/*
 * Tests the provisioning registers on a simulated board: 0x08 stores a serial number and 0x09 a
 * device key. Each block is a length byte followed by that many bytes. Going by the cases, an
 * empty block, a zero length, a length that does not match the bytes, or an over-long block is
 * refused. A key is refused unless a serial number write was accepted just before it. A read
 * returns the stored bytes without the length byte.
 */
#include "Board.h"
#include "ProvisioningRegisters.h"

#include "protocol/BmsProtocol.h"

#include <gtest/gtest.h>

using namespace kvtt;
using namespace kvtt::sim;

TEST(SimProvisioning, TakesOnlyWellFormedBlocks)
{
    Board board;
    ProvisioningRegisters registers;
    registers.install(board);
    const Bytes good{3, 'A', 'B', 'C'};
    const Bytes badBlocks[] = {{}, {0}, {3, 'A', 'B'}, {1, 'A', 'B'}, Bytes(101, 'x')};
    for (const auto& block : badBlocks) {
        EXPECT_EQ(board.handleFrame(CommandWrite, 0x08, block, {}), Board::reply(0x08, 0x80, {}));
        EXPECT_EQ(board.handleFrame(CommandWrite, 0x09, block, {}), Board::reply(0x09, 0x80, {}));
    }
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x09, good, {}), Board::reply(0x09, 0x80, {}))
        << "a key comes right after a serial number";
    // No refused write is counted as a serial number or key write.
    EXPECT_EQ(registers.serialNumberWrites() + registers.deviceKeyWrites(), 0);
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x08, Bytes{1, 'S'}, {}), Board::reply(0x08, 0, {}));
    // A malformed key is refused even right after an accepted serial number; the serial number is
    // written again before the good key.
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x09, Bytes{3, 'A', 'B'}, {}), Board::reply(0x09, 0x80, {}));
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x08, Bytes{1, 'S'}, {}), Board::reply(0x08, 0, {}));
    EXPECT_EQ(board.handleFrame(CommandWrite, 0x09, good, {}), Board::reply(0x09, 0, {}));
    EXPECT_EQ(board.handleFrame(CommandRead, 0x09, {}, {}), Board::reply(0x09, 0, Bytes{'A', 'B', 'C'}));
    EXPECT_EQ(board.handleFrame(CommandRead, 0x08, {}, {}), Board::reply(0x08, 0, Bytes{'S'}));
}
