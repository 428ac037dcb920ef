/*
 * Simulated boot loader that takes over the board's line after the entry word is written and
 * stores firmware blocks in an in-memory flash image. install registers the entry-word handler.
 * enter switches the board over to serveLine. serveLine cuts out the loader's frames and passes
 * them to handleFrame. A header starts a pending block and four quarter frames fill it. A query
 * evaluates the block once and reports the status. Finish optionally writes the image and gives
 * the line back to the board.
 */
#include "BootLoader.h"

#include "common/AtomicFile.h"

#include "protocol/Registers.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kvtt::sim {
namespace {

constexpr std::uint8_t BootStart = 0xBB;
constexpr std::uint8_t BootEnd = 0xCC;
constexpr std::uint8_t CmdHeader = 0x30;
constexpr std::uint8_t CmdFirstQuarter = 0x31;
constexpr std::uint8_t CmdLastQuarter = 0x34;
constexpr std::uint8_t CmdQuery = 0x3A;
constexpr std::uint8_t CmdFinish = 0x3B;
constexpr std::size_t QuarterSize = 32;
constexpr std::uint16_t EntryWord = 0x6B2E;

std::uint16_t complement(std::uint32_t sum)
{
    // This is the two's complement of the low 16 bits. A sum of 0x3B gives 0xFFC5, and a sum whose
    // low 16 bits are zero gives 0 after the cast.
    return static_cast<std::uint16_t>(0x10000u - (sum & 0xFFFFu));
}

} // namespace

BootLoader::BootLoader(BootLoaderOptions options) : options_(std::move(options))
{
    // An unknown chip falls back to the AVR layout. The flash then starts filled with that
    // layout's fill byte.
    if (!chipLayout(options_.chip, layout_))
        chipLayout(ChipType::AVR, layout_);
    flash_.assign(layout_.imageSize, layout_.fillByte);
}

void BootLoader::install(Board& board)
{
    if (options_.absent)
        return; // the entry word is an unknown register: refused
    // The handler holds this and board by reference, so both must outlive the board's handler
    // table. Any other word is refused and the board's reply carries the refusal status.
    board.onWriteWord(Reg::BootEntry, [this, &board](std::uint16_t word) {
        if (word != EntryWord)
            return false;
        enter(board);
        return true;
    });
}

void BootLoader::enter(Board& board)
{
    // A block left pending from an earlier session is dropped, and queries report Accepted until a
    // block is evaluated.
    active_ = true;
    pending_ = false;
    lastStatus_ = Accepted;
    board.setSetupMode(false);
    board.setLineProtocol([this, &board](Bytes& input, Bytes& output) { return serveLine(board, input, output); });
}

bool BootLoader::serveLine(Board& board, Bytes& input, Bytes& output)
{
    if (input.empty())
        return false;
    // This check applies only when both a required baud and a line-rate query are set. Bytes heard
    // at another rate are all discarded.
    if (options_.baud && lineBaudRate && lineBaudRate() != options_.baud) {
        input.clear(); // heard at another rate: noise
        return false;
    }
    const auto dropOne = [&] {
        input.erase(input.begin());
        return true;
    };
    if (input[0] == BootStart) {
        if (input.size() < 3)
            return false;
        // Loader frame layout: start, command, length n, n payload bytes, checksum high and low,
        // end byte, n + 6 bytes in all. The sum covers the command, the length and the payload.
        const std::size_t n = input[2];
        if (input.size() < n + 6)
            return false;
        std::uint32_t sum = 0;
        for (std::size_t i = 1; i < n + 3; ++i)
            sum += input[i];
        const std::uint16_t ck = complement(sum);
        if (input[3 + n] != (ck >> 8) || input[4 + n] != (ck & 0xFF) || input[5 + n] != BootEnd)
            return dropOne();
        const Bytes frame(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n + 6));
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n + 6));
        handleFrame(board, frame[1], frame.data() + 3, n, output);
        return true;
    }
    if (input[0] == 0xDD) {
        // The tool writes the entry word twice; the second one finds the boot loader, which
        // acknowledges it so that the tool need not wait out its reply limit.
        if (input.size() < 4)
            return false;
        if (input[1] != 0x5A && input[1] != 0xA5)
            return dropOne();
        // This frame is n + 7 bytes with 0x77 at the end. The complement checksum covers the
        // register, the length and the data. Any valid frame is consumed, but only the entry-word
        // write described below is acknowledged.
        const std::size_t n = input[3];
        if (input.size() < n + 7)
            return false;
        std::uint32_t sum = 0;
        for (std::size_t i = 2; i < n + 4; ++i)
            sum += input[i];
        const std::uint16_t ck = complement(sum);
        if (input[4 + n] != (ck >> 8) || input[5 + n] != (ck & 0xFF) || input[6 + n] != 0x77)
            return dropOne();
        const bool entryWord = input[1] == 0x5A && input[2] == Reg::BootEntry && n == 2 &&
                               (input[4] << 8 | input[5]) == EntryWord;
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n + 7));
        if (entryWord) {
            // The acknowledgement uses Board::reply, so it has the board's own reply layout rather
            // than the loader's.
            const Bytes reply = Board::reply(Reg::BootEntry, 0x00, {});
            output.insert(output.end(), reply.begin(), reply.end());
        }
        return true;
    }
    return dropOne();
}

void BootLoader::handleFrame(Board& board, std::uint8_t command, const std::uint8_t* payload, std::size_t n,
                             Bytes& output)
{
    if (command == CmdHeader && n == QuarterSize) {
        pending_ = true;
        quartersSeen_ = 0;
        if (options_.chip == ChipType::STM8) {
            // On STM8 the block number takes two bytes, high first, and the checksum follows in
            // bytes 2 and 3. On other chips the block number is one byte and the checksum is in
            // bytes 1 and 2.
            pendingBlock_ = static_cast<unsigned>(payload[0] << 8 | payload[1]);
            pendingChecksum_ = static_cast<std::uint16_t>(payload[2] << 8 | payload[3]);
        } else {
            pendingBlock_ = payload[0];
            pendingChecksum_ = static_cast<std::uint16_t>(payload[1] << 8 | payload[2]);
        }
    } else if (command >= CmdFirstQuarter && command <= CmdLastQuarter && n == QuarterSize && pending_) {
        const unsigned q = command - CmdFirstQuarter;
        std::copy_n(payload, QuarterSize, pendingData_.begin() + static_cast<std::ptrdiff_t>(q * QuarterSize));
        quartersSeen_ |= 1u << q;
    } else if (command == CmdQuery) {
        // The pending block is evaluated once. Later queries repeat lastStatus_ without writing
        // again.
        if (pending_) {
            lastStatus_ = evaluatePending();
            pending_ = false;
        }
        // Queries are counted from 1, and listed query numbers get no reply. The block has already
        // been evaluated and possibly written by then.
        if (options_.loseReplies.count(++queries_))
            return;
        const std::uint8_t status = lastStatus_;
        // The reply's checksum covers the command, the length 1 and the status, the same sum
        // serveLine checks on incoming frames.
        const std::uint16_t ck = complement(CmdQuery + 1u + status);
        const Bytes reply{BootStart, CmdQuery, 0x01, status, static_cast<std::uint8_t>(ck >> 8),
                          static_cast<std::uint8_t>(ck & 0xFF), BootEnd};
        output.insert(output.end(), reply.begin(), reply.end());
    } else if (command == CmdFinish) {
        if (!options_.imageOut.empty() && !writeImage())
            std::cerr << "kvtt-sim: cannot write the flashed image to " << options_.imageOut << std::endl;
        if (options_.verbose)
            std::cerr << "kvtt-sim: boot loader finished, " << blocksWritten_ << " blocks written" << std::endl;
        active_ = false;
        pending_ = false;
        // The line goes back to the board's frame parser. Board::consume copies the protocol
        // before calling it, so clearing it here is safe during the call.
        board.setLineProtocol(nullptr); // back to the application
    }
}

std::uint8_t BootLoader::evaluatePending()
{
    // Checks run in a fixed order: range, all four quarters present, checksum, then planned
    // refusals. A block is written only if it passes all of them.
    if (pendingBlock_ >= layout_.maxBlocks)
        return BlockOutOfRange;
    if (quartersSeen_ != 0xF)
        return IncompleteBlock;
    std::uint32_t sum = 0;
    for (std::uint8_t b : pendingData_)
        sum += b;
    if (complement(sum) != pendingChecksum_)
        return ChecksumMismatch;
    // refuseBlock maps a block to a number of refusals. For example, {5: 2} refuses the first two
    // valid sends of block 5 and writes the third.
    if (auto it = options_.refuseBlock.find(pendingBlock_); it != options_.refuseBlock.end()) {
        if (refusals_[pendingBlock_] < it->second) {
            ++refusals_[pendingBlock_];
            return Refused;
        }
    }
    std::copy(pendingData_.begin(), pendingData_.end(),
              flash_.begin() + static_cast<std::ptrdiff_t>(pendingBlock_ * FirmwareBlockSize));
    // Counts every accepted block, including one that is written again over an earlier copy.
    ++blocksWritten_;
    return Accepted;
}

bool BootLoader::writeImage() const
{
    // The whole flash is written, including parts never programmed, which keep the layout's fill
    // byte.
    return writeFileAtomically(options_.imageOut,
                               std::string_view(reinterpret_cast<const char*>(flash_.data()), flash_.size()));
}

} // namespace kvtt::sim
