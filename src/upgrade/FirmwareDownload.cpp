#include "upgrade/FirmwareDownload.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

#include <algorithm>
#include <deque>
#include <random>

namespace kvtt {
namespace Boot {

Frame buildFrame(std::uint8_t command, const Payload& payload)
{
    Frame frame{};
    frame[0] = FrameStart;
    frame[1] = command;
    frame[2] = static_cast<std::uint8_t>(PayloadSize);
    std::uint32_t sum = command + PayloadSize;
    for (std::size_t i = 0; i < PayloadSize; ++i) {
        frame[3 + i] = payload[i];
        sum += payload[i];
    }
    const auto checksum = static_cast<std::uint16_t>(0x10000u - sum);
    frame[3 + PayloadSize] = static_cast<std::uint8_t>(checksum >> 8);
    frame[4 + PayloadSize] = static_cast<std::uint8_t>(checksum & 0xFF);
    frame[5 + PayloadSize] = FrameEnd;
    return frame;
}

Payload blockHeader(ChipType chip, unsigned block, std::uint32_t checksum)
{
    Payload header{};
    std::size_t at = 0;
    if (chip == ChipType::STM8)
        header[at++] = static_cast<std::uint8_t>(block >> 8);
    header[at++] = static_cast<std::uint8_t>(block & 0xFF);
    header[at++] = static_cast<std::uint8_t>(checksum >> 8 & 0xFF);
    header[at] = static_cast<std::uint8_t>(checksum & 0xFF);
    return header;
}

std::uint32_t bootBaudRate(int bootBaudIndex)
{
    switch (bootBaudIndex) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 38400;
    default: return 0;
    }
}

} // namespace Boot

namespace {

constexpr int Attempts = 3;         // handshakes, tries a block, queries a try
constexpr std::uint32_t HandshakeReplyMs = 500;
constexpr std::uint32_t BlockReplyMs = 50;
constexpr std::uint32_t FramePauseMs = 20;
// How long after the last query answers still owed are awaited before a block header, at the
// least; a boot loader seen answering a query later than its window is given twice its
// slowest answer. An answer later than that is taken as lost.
constexpr std::uint32_t SettleLimitMs = 1500;

class Downloader {
public:
    Downloader(Port& port, Clock& clock, std::uint32_t seed) : port_(port), clock_(clock), filler_(seed) {}

    // No frame goes out once a stop has been asked for.
    bool send(std::uint8_t command, const Boot::Payload& payload)
    {
        if (clock_.stopRequested())
            return false;
        const auto frame = Boot::buildFrame(command, payload);
        return port_.write(frame.data(), frame.size());
    }

    // A block header starts on a quiet line. The board answers every query (and the entry
    // word, when it answers that) once and in order; a frame whose answer has not come may
    // still be answered, and that answer must not arrive during the block and be taken for
    // its status. So the answers still owed are awaited first, then whatever is left on the
    // line is dropped.
    bool sendHeader(const Boot::Payload& header)
    {
        std::array<std::uint8_t, Boot::ReplySize> reply{};
        std::size_t have = 0;
        while (!owed_.empty() && !clock_.stopRequested() &&
               clock_.tickCount() - lastQueryAt_ < std::max(SettleLimitMs, 2 * slowestAnswerMs_)) {
            have += port_.read(reply.data() + have, reply.size() - have);
            if (have == reply.size()) {
                answered();
                have = 0;
            }
        }
        owed_.clear();
        port_.discardInput();
        return send(Boot::BlockHeader, header);
    }

    // A handshake query that went unanswered within its window may still be answered by a
    // slow boot loader. Its answer is awaited as long as answers owed before a block are; a
    // complete boot-loader reply (not a frame of the board's own protocol) gives its status.
    // -1 when none came.
    int awaitLateHandshakeReply()
    {
        std::array<std::uint8_t, Boot::ReplySize> reply{};
        std::size_t have = 0;
        while (!owed_.empty() && !clock_.stopRequested() &&
               clock_.tickCount() - lastQueryAt_ < std::max(SettleLimitMs, 2 * slowestAnswerMs_)) {
            have += port_.read(reply.data() + have, reply.size() - have);
            if (have < reply.size())
                continue;
            answered();
            if (reply[0] == Boot::FrameStart)
                return reply[Boot::ReplyStatusIndex];
            have = 0;
        }
        return -1;
    }

    // The boot-loader entry word. Its answer, if one comes, is 7 bytes on the same line as
    // the status replies: until it has come it is owed like theirs (but how long it takes
    // says nothing about the boot loader's pace).
    void writeEntryWord()
    {
        owed_.push_back({clock_.tickCount(), false});
        if (writeWord(port_, Reg::BootEntry, Boot::EntryWord, clock_))
            answered();
    }

    // Sends a status query on a quiet line, so that what was on it before cannot be read as
    // its reply. Returns the time it went out through `sentAt`.
    bool sendQuery(std::uint32_t& sentAt)
    {
        Boot::Payload payload;
        for (auto& b : payload)
            b = static_cast<std::uint8_t>(filler_() & 0xFF);
        port_.discardInput();
        if (!send(Boot::StatusQuery, payload))
            return false;
        sentAt = lastQueryAt_ = clock_.tickCount();
        owed_.push_back({sentAt, true});
        return true;
    }

    // Collects the 7-byte reply; gives up once `limitMs` have passed since the query went out,
    // checked after each read that leaves it incomplete. Returns the reply's status or -1.
    // A reply that comes while an earlier query of the same try is unanswered may be that
    // query's: it speaks of the same block either way.
    int collectReply(std::uint32_t sentAt, std::uint32_t limitMs, std::uint32_t pauseMs)
    {
        std::array<std::uint8_t, Boot::ReplySize> reply{};
        std::size_t have = 0;
        for (;;) {
            have += port_.read(reply.data() + have, reply.size() - have);
            if (have >= reply.size()) {
                answered();
                return reply[Boot::ReplyStatusIndex];
            }
            if (pauseMs)
                waitMilliseconds(pauseMs, clock_);
            if (clock_.tickCount() - sentAt >= limitMs || clock_.stopRequested())
                return -1;
        }
    }

private:
    // A whole answer came: it answers the oldest frame still owed.
    void answered()
    {
        if (owed_.empty())
            return;
        if (owed_.front().query)
            slowestAnswerMs_ = std::max(slowestAnswerMs_, clock_.tickCount() - owed_.front().sentAt);
        owed_.pop_front();
    }

    Port& port_;
    Clock& clock_;
    std::minstd_rand filler_;
    struct Owed {
        std::uint32_t sentAt;
        bool query;
    };
    std::deque<Owed> owed_;             // frames whose answer has not come, oldest first
    std::uint32_t lastQueryAt_ = 0;
    std::uint32_t slowestAnswerMs_ = 0; // the longest a query has waited for its answer
};

} // namespace

DownloadResult downloadFirmware(Port& port, const CommSettings& settings, const FirmwareImage& image,
                                int bootBaudIndex, ChipType chip, const DownloadProgress& progress,
                                Clock& clock, std::uint32_t fillerSeed, const DownloadTrace& trace)
{
    const auto setPosition = [&](int position) {
        if (progress)
            progress(position);
    };
    setPosition(0);
    // Refused before the board is touched: entering the boot loader and then giving up would
    // leave the board without its application.
    if (chip != ChipType::AVR && chip != ChipType::STM8)
        return DownloadResult::ChipNotSupported;
    const unsigned blocks = image.blockCount;
    if (blocks > image.blocks.size() || blocks > image.checksums.size())
        return DownloadResult::Failed;

    const auto normalBaud = static_cast<std::uint32_t>(settings.baudRate);
    if (!port.open(settings.comNumber(), normalBaud, settings.stopBitIndex))
        return DownloadResult::CannotOpenPort;

    Downloader d(port, clock, fillerSeed);
    const auto fail = [&](DownloadResult result) {
        port.close();
        return result;
    };

    // Restart into the boot loader and find it at the boot rate.
    bool handshake = false;
    for (int attempt = 1; attempt <= Attempts && !handshake; ++attempt) {
        if (trace.handshake)
            trace.handshake(attempt);
        port.applyLineSettings(normalBaud, OneStopBit);
        waitMilliseconds(50, clock);
        for (int i = 0; i < 2; ++i) {
            // The board may restart before it answers: the outcome does not matter.
            d.writeEntryWord();
            waitMilliseconds(10, clock);
        }
        if (const std::uint32_t bootBaud = Boot::bootBaudRate(bootBaudIndex))
            port.applyLineSettings(bootBaud, OneStopBit);
        waitMilliseconds(200, clock);
        std::uint32_t sentAt = 0;
        if (clock.stopRequested() || !d.sendQuery(sentAt))
            return fail(DownloadResult::Failed);
        const int status = d.collectReply(sentAt, HandshakeReplyMs, 0);
        // A reply that comes after the window still answers this query: a slow boot loader is
        // there all the same, and its next answers are awaited as late.
        handshake = status == 0 || (status < 0 && d.awaitLateHandshakeReply() == 0);
    }
    if (!handshake)
        return fail(DownloadResult::Failed);

    for (unsigned j = 0; j < blocks; ++j) {
        const auto& block = image.blocks[j];
        const Boot::Payload header = Boot::blockHeader(chip, j, image.checksums[j]);
        bool accepted = false;
        for (int tryNumber = 1; tryNumber <= Attempts && !accepted; ++tryNumber) {
            // A stop leaves the board in its boot loader: no further frame is sent.
            if (clock.stopRequested())
                return fail(DownloadResult::Failed);
            if (trace.block)
                trace.block(j, tryNumber);
            if (!d.sendHeader(header))
                continue;
            waitMilliseconds(FramePauseMs, clock);
            bool sent = true;
            for (std::size_t q = 0; q < 4 && sent; ++q) {
                Boot::Payload quarter;
                std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(q * Boot::PayloadSize), Boot::PayloadSize,
                            quarter.begin());
                sent = d.send(static_cast<std::uint8_t>(Boot::FirstQuarter + q), quarter);
                if (sent)
                    waitMilliseconds(FramePauseMs, clock);
            }
            if (!sent)
                continue;
            waitMilliseconds(FramePauseMs, clock);
            for (int query = 1; query <= Attempts && !clock.stopRequested(); ++query) {
                std::uint32_t sentAt = 0;
                if (!d.sendQuery(sentAt))
                    continue;
                const int status = d.collectReply(sentAt, BlockReplyMs, 10);
                if (status < 0)
                    continue;
                // Only a status of 0 to this try's own query accepts the block: a download
                // reports success only when every block's last status was 0.
                accepted = status == 0;
                break; // a complete reply ends the try, accepted or refused
            }
        }
        if (!accepted)
            return fail(DownloadResult::Failed);
        setPosition(static_cast<int>(100u * j / blocks));
    }

    if (trace.finishing)
        trace.finishing();
    const Boot::Payload zeros{};
    if (clock.stopRequested() || !d.send(Boot::Finish, zeros) || !d.send(Boot::Finish, zeros))
        return fail(DownloadResult::Failed);
    waitMilliseconds(500, clock);
    setPosition(100);
    port.close();
    return DownloadResult::Success;
}

} // namespace kvtt
