#pragma once
#include "protocol/CommSettings.h"
#include "common/Clock.h"
#include "protocol/Port.h"
#include "upgrade/HexImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvtt {

enum class DownloadResult : std::uint8_t {
    Success = 0,
    CannotOpenPort = 1,
    Failed = 2,          // no answer, a refused block, a failed write
    ChipNotSupported = 3,
};

// Boot-loader frames: BB cmd n payload(n) ckH ckL CC, checksum 0x10000 - (cmd + n + payload).
namespace Boot {
inline constexpr std::uint8_t FrameStart = 0xBB;
inline constexpr std::uint8_t FrameEnd = 0xCC;
inline constexpr std::uint8_t StatusQuery = 0x3A;
inline constexpr std::uint8_t BlockHeader = 0x30;
inline constexpr std::uint8_t FirstQuarter = 0x31; // 0x31..0x34: bytes 0-31, 32-63, 64-95, 96-127
inline constexpr std::uint8_t Finish = 0x3B;
inline constexpr std::size_t PayloadSize = 32;
inline constexpr std::size_t FrameSize = PayloadSize + 6;
inline constexpr std::size_t ReplySize = 7;
inline constexpr std::size_t ReplyStatusIndex = 3;
inline constexpr std::uint16_t EntryWord = 0x6B2E; // written to register 0x02

using Payload = std::array<std::uint8_t, PayloadSize>;
using Frame = std::array<std::uint8_t, FrameSize>;

Frame buildFrame(std::uint8_t command, const Payload& payload);
// Block number and checksum, laid out for the chip (AVR: one byte of block number; STM8: two).
Payload blockHeader(ChipType chip, unsigned block, std::uint32_t checksum);
// The boot-loader rate for the baud combo's index (0/1/2 = 9600/19200/38400), 0 for others.
std::uint32_t bootBaudRate(int bootBaudIndex);
} // namespace Boot

// Called with the progress bar position (0..100).
using DownloadProgress = std::function<void(int position)>;

// Where the download is at, for a caller that shows more than the bar.
struct DownloadTrace {
    std::function<void(int attempt)> handshake;                // 1..3
    std::function<void(unsigned block, int tryNumber)> block;  // try 1..3; blocks before it are written
    std::function<void()> finishing;                            // every block written; finish frames next
};

// Carries `image` into the board: opens `port` with `settings`, restarts the board into its
// boot loader, moves the line to the boot rate, handshakes, sends blocks 0..blockCount-1 with
// their status queries and tries, then the finish frames. The port is closed on return.
// The status-query filler comes from a generator seeded with `fillerSeed`.
DownloadResult downloadFirmware(Port& port, const CommSettings& settings, const FirmwareImage& image,
                                int bootBaudIndex, ChipType chip, const DownloadProgress& progress,
                                Clock& clock = steadyClock(), std::uint32_t fillerSeed = 1,
                                const DownloadTrace& trace = {});

} // namespace kvtt
