#pragma once
#include "Board.h"

#include "upgrade/HexImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace kvtt::sim {

struct BootLoaderOptions {
    ChipType chip = ChipType::AVR;    // decides the block header layout and the flash size
    std::string imageOut;             // written with the whole flash at every finish
    bool absent = false;              // fault: the board has no boot loader
    std::set<unsigned> loseReplies;   // fault: status queries (1 = the first ever) left unanswered
    std::map<unsigned, unsigned> refuseBlock; // fault: block -> how many times it is refused
    std::uint32_t baud = 0;           // listens only at this line rate; 0 follows the line
    bool verbose = false;             // tell stderr about each finished download
};

// The board's boot loader. The entry word on register 0x02 restarts the board into it; it
// then owns the line (at whatever baud rate the line has) and speaks the boot frames
// BB cmd n payload ckH ckL CC: 0x30 block header, 0x31..0x34 block quarters, 0x3A status
// query (7-byte reply BB 3A 01 status ckH ckL CC), 0x3B finish (back to the application).
// A block is written to flash when the query after it finds all four quarters and a sum
// that matches the header's checksum.
class BootLoader {
public:
    explicit BootLoader(BootLoaderOptions options);

    void install(Board& board);

    // Where the boot loader learns the line's current rate (needed when options.baud is set).
    std::function<std::uint32_t()> lineBaudRate;

    bool active() const { return active_; }
    const Bytes& flash() const { return flash_; }
    unsigned blocksWritten() const { return blocksWritten_; }

    // Status codes of the reply.
    static constexpr std::uint8_t Accepted = 0;
    static constexpr std::uint8_t ChecksumMismatch = 1;
    static constexpr std::uint8_t IncompleteBlock = 2;
    static constexpr std::uint8_t BlockOutOfRange = 3;
    static constexpr std::uint8_t Refused = 4;

    // The line handler while in boot mode (public for the tests that drive it directly).
    bool serveLine(Board& board, Bytes& input, Bytes& output);

private:
    void enter(Board& board);
    void handleFrame(Board& board, std::uint8_t command, const std::uint8_t* payload, std::size_t n, Bytes& output);
    std::uint8_t evaluatePending();
    bool writeImage() const;

    BootLoaderOptions options_;
    ChipLayout layout_{};
    Bytes flash_;
    bool active_ = false;
    bool pending_ = false;          // a header arrived since the last query
    unsigned pendingBlock_ = 0;
    std::uint16_t pendingChecksum_ = 0;
    unsigned quartersSeen_ = 0;     // bit q: quarter q arrived
    std::array<std::uint8_t, FirmwareBlockSize> pendingData_{};
    std::uint8_t lastStatus_ = Accepted;
    unsigned queries_ = 0;
    unsigned blocksWritten_ = 0;
    std::map<unsigned, unsigned> refusals_;
};

} // namespace kvtt::sim
