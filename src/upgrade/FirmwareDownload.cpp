#include "upgrade/FirmwareDownload.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

#include <algorithm>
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

class Downloader {
public:
    Downloader(Port& port, Clock& clock, std::uint32_t seed) : port_(port), clock_(clock), filler_(seed) {}

    bool send(std::uint8_t command, const Boot::Payload& payload)
    {
        const auto frame = Boot::buildFrame(command, payload);
        return port_.write(frame.data(), frame.size());
    }

    bool sendQuery()
    {
        Boot::Payload payload;
        for (auto& b : payload)
            b = static_cast<std::uint8_t>(filler_() & 0xFF);
        return send(Boot::StatusQuery, payload);
    }

    // Collects the 7-byte reply; gives up once `limitMs` have passed since the query went out,
    // checked after each read that leaves it incomplete. Returns the reply's status or -1.
    int collectReply(std::uint32_t sentAt, std::uint32_t limitMs, std::uint32_t pauseMs)
    {
        std::array<std::uint8_t, Boot::ReplySize> reply{};
        std::size_t have = 0;
        for (;;) {
            have += port_.read(reply.data() + have, reply.size() - have);
            if (have >= reply.size())
                return reply[Boot::ReplyStatusIndex];
            if (pauseMs)
                waitMilliseconds(pauseMs, clock_);
            if (clock_.tickCount() - sentAt >= limitMs)
                return -1;
        }
    }

    Port& port_;
    Clock& clock_;
    std::minstd_rand filler_;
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
            writeWord(port, Reg::BootEntry, Boot::EntryWord, clock);
            waitMilliseconds(10, clock);
        }
        if (const std::uint32_t bootBaud = Boot::bootBaudRate(bootBaudIndex))
            port.applyLineSettings(bootBaud, OneStopBit);
        waitMilliseconds(200, clock);
        if (!d.sendQuery())
            return fail(DownloadResult::Failed);
        const std::uint32_t sentAt = clock.tickCount();
        handshake = d.collectReply(sentAt, HandshakeReplyMs, 0) == 0;
    }
    if (!handshake)
        return fail(DownloadResult::Failed);

    for (unsigned j = 0; j < blocks; ++j) {
        const auto& block = image.blocks[j];
        const Boot::Payload header = Boot::blockHeader(chip, j, image.checksums[j]);
        bool accepted = false;
        for (int tryNumber = 1; tryNumber <= Attempts && !accepted; ++tryNumber) {
            if (trace.block)
                trace.block(j, tryNumber);
            if (!d.send(Boot::BlockHeader, header))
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
            for (int query = 1; query <= Attempts; ++query) {
                if (!d.sendQuery())
                    continue;
                const int status = d.collectReply(clock.tickCount(), BlockReplyMs, 10);
                if (status < 0)
                    continue;
                accepted = status == 0;
                break; // a complete reply ends the try, accepted or refused
            }
        }
        if (!accepted)
            return fail(DownloadResult::Failed);
        setPosition(static_cast<int>(100u * j / blocks));
    }

    const Boot::Payload zeros{};
    if (!d.send(Boot::Finish, zeros) || !d.send(Boot::Finish, zeros))
        return fail(DownloadResult::Failed);
    waitMilliseconds(500, clock);
    setPosition(100);
    port.close();
    return DownloadResult::Success;
}

} // namespace kvtt
