/*
 * Tests the simulated boot loader installed on a simulated board. Writing the word 0x6B 0x2E to
 * register 0x02 enters boot mode. A block is then sent as a header frame with its number and
 * checksum, four 32-byte quarters under commands 0x31 to 0x34, and a status query whose reply
 * carries the verdict in byte 3. The cases show that a block is written to flash, at its number
 * times 128, only when it is accepted.
 */
#include "BootLoader.h"

#include "protocol/BmsProtocol.h"
#include "upgrade/FirmwareDownload.h"

#include <gtest/gtest.h>

using namespace kvtt;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The input buffer persists across feeds, so bytes that consume leaves unused are completed by the
// next call.
struct BootSession {
    sim::Board board;
    sim::BootLoader boot{{}};
    Bytes input;

    // Every session starts in boot mode, and the constructor checks the entry write's reply.
    BootSession()
    {
        boot.install(board);
        Bytes out = feed(buildWriteRequest(0x02, Bytes{0x6B, 0x2E}));
        EXPECT_EQ(out, sim::Board::reply(0x02, 0, {}));
    }
    Bytes feed(const Bytes& bytes)
    {
        input.insert(input.end(), bytes.begin(), bytes.end());
        Bytes out;
        board.consume(input, out);
        return out;
    }
    // frame returns whatever replies the board produced for that frame, possibly none.
    Bytes frame(std::uint8_t command, const Boot::Payload& payload)
    {
        const auto f = Boot::buildFrame(command, payload);
        return feed(Bytes(f.begin(), f.end()));
    }
    // Sends a block's frames (leaving out quarter `skip`) and returns the status reply.
    Bytes block(unsigned number, std::uint32_t checksum, const std::array<std::uint8_t, 128>& data, int skip = -1)
    {
        frame(Boot::BlockHeader, Boot::blockHeader(ChipType::AVR, number, checksum));
        for (int q = 0; q < 4; ++q) {
            Boot::Payload quarter;
            std::copy_n(data.begin() + q * 32, 32, quarter.begin());
            if (q != skip)
                frame(static_cast<std::uint8_t>(0x31 + q), quarter);
        }
        // Only the status query's reply is returned; the replies to the header and quarter frames
        // are discarded.
        return frame(Boot::StatusQuery, Boot::Payload{});
    }
};

} // namespace

TEST(SimBootLoader, ChecksBlocksBeforeWritingThem)
{
    std::array<std::uint8_t, 128> data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t good = blockChecksum(data);
    struct Case {
        const char* name;
        unsigned block;
        std::uint32_t checksum;
        int skip;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"matching", 3, good, -1, sim::BootLoader::Accepted},
        {"checksum off by one", 3, good + 1, -1, sim::BootLoader::ChecksumMismatch},
        {"quarter missing", 3, good, 2, sim::BootLoader::IncompleteBlock},
        {"past the flash", 240, good, -1, sim::BootLoader::BlockOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootSession s;
        const Bytes reply = s.block(c.block, c.checksum, data, c.skip);
        ASSERT_EQ(reply.size(), 7u);
        EXPECT_EQ(reply[3], c.status);
        // Status 0 stands for Accepted in these checks: only then is exactly one block written.
        EXPECT_EQ(s.boot.blocksWritten(), c.status == 0 ? 1u : 0u);
        // Block 3 starts at offset 3 * 128 = 384 in flash.
        const bool written = std::equal(data.begin(), data.end(), s.boot.flash().begin() + 3 * 128);
        EXPECT_EQ(written, c.status == 0);
        // A repeated query without a new block repeats the verdict.
        EXPECT_EQ(s.frame(Boot::StatusQuery, Boot::Payload{}), reply);
    }
}

TEST(SimBootLoader, EntryWordIsAcknowledgedInBootModeAndFinishReturnsToTheApplication)
{
    BootSession s;
    // A repeated entry write while already in boot mode is still answered with status 0.
    EXPECT_EQ(s.feed(buildWriteRequest(0x02, Bytes{0x6B, 0x2E})), sim::Board::reply(0x02, 0, {}));
    EXPECT_TRUE(s.boot.active());
    // Finish draws no reply, leaves boot mode and leaves the board's line protocol inactive.
    EXPECT_TRUE(s.frame(Boot::Finish, Boot::Payload{}).empty());
    EXPECT_FALSE(s.boot.active());
    EXPECT_FALSE(s.board.lineProtocolActive());
}
