#pragma once
#include "common/Clock.h"
#include "params/ParameterSet.h"
#include "protocol/BmsProtocol.h"
#include "protocol/CommSettings.h"
#include "protocol/Port.h"

#include <cstdint>
#include <functional>

namespace kvtt {

// Where a parameter run opens its line.
struct ParameterLink {
    int comNumber = 1;
    std::uint32_t baudRate = 9600;
    int stopBitCode = OneStopBit;
};

// The line of a parameter run from the communication settings: their port, baud rate and
// stop bits (the list's second entry, "2", is two stop bits).
inline ParameterLink parameterLink(const CommSettings& settings)
{
    return {settings.comNumber(), static_cast<std::uint32_t>(settings.baudRate),
            settings.stopBitIndex == 1 ? TwoStopBits : OneStopBit};
}

// Positions on a progress range of 0 to 50 (values above 50 mean a full bar).
using ParameterProgress = std::function<void(int position)>;

inline constexpr int ParameterProgressRange = 50;
inline constexpr std::uint32_t PauseAfterParameterWriteMs = 10;
inline constexpr std::uint32_t PauseAfterSetupExitMs = 500;

// The register at which a run stopped.
inline constexpr int NoFailure = -1;

struct ParameterRunResult {
    bool opened = false;
    std::int32_t resultFlag = 0; // 1 only when every step succeeded
    // The register of the frame that failed (0x00 for the setup-mode entry, 0x01 for its
    // exit), or NoFailure.
    int failedRegister = NoFailure;
    // Why that frame failed.
    LinkFailure failure = LinkFailure::None;
    // A read that failed after the board had entered setup mode asks it to leave again:
    // true when the board confirmed that.
    bool setupLeftAfterFailure = false;
    bool ok() const { return resultFlag == 1; }
};

// Reads every parameter register into `set` (cleared first): setup-mode entry, the words
// 0x10..0x3F, the texts 0xA0..0xA2, the counters 0xAA, setup-mode exit with 0. Progress
// positions 1, 2..49, 50..53, 54. A failing frame ends the run: once the board has entered
// setup mode, it is still sent the exit with 0 (reading changes nothing, so leaving is safe);
// `set` keeps what was read so far. The port is opened first and closed at the end.
ParameterRunResult readParameters(Port& port, const ParameterLink& link, ParameterSet& set,
                                  const ParameterProgress& progress = {}, Clock& clock = steadyClock());

// Writes `set` to the board: setup-mode entry, 10 ms, then every word 0x10..0x3F and the
// texts 0xA0..0xA2 each followed by 10 ms, then setup-mode exit with 0x2828 and 500 ms.
// Progress positions 1, 2..49, 50..52, then 50. A failing frame ends the run at once and
// nothing more is sent (leaving setup mode with 0x2828 could store a half-written set).
ParameterRunResult writeParameters(Port& port, const ParameterLink& link, const ParameterSet& set,
                                   const ParameterProgress& progress = {}, Clock& clock = steadyClock());

} // namespace kvtt
