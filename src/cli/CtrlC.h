#pragma once
#include "common/StopSignal.h"
#include "common/Tri.h"
#include "params/ParameterTexts.h"
#include "upgrade/UpgradeTexts.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace kvtt::cli {

// Ctrl+C for a command that talks to the board. With StopAtOnce the first Ctrl+C asks the
// work to stop; with AskFirst (a parameter write, a firmware download: stopping halfway
// leaves the board in a state worth knowing) the first one only warns and the second stops.
// SIGTERM and SIGHUP stop at once. The stop signal is what the command's SerialPort and
// StoppableClock wait on, so that a stop ends the work at once and sends no further frame. One guard at a time; the previous handlers come back when it ends.
// On Windows the console's events do the same: Ctrl+C and Ctrl+Break are presses, a closed
// console window stops at once.
class CtrlC {
public:
    enum class Mode { StopAtOnce, AskFirst };
    explicit CtrlC(Mode mode);
    ~CtrlC();
    CtrlC(const CtrlC&) = delete;
    CtrlC& operator=(const CtrlC&) = delete;

    const StopSignal& stopSignal() const;
    bool stopped() const { return stopSignal().requested(); }
    int presses() const;
};

// Runs `work` on a worker thread and returns the moment it ends. Meanwhile the calling thread
// calls `tick` every `period` (progress on a terminal) and, after the first Ctrl+C of an
// AskFirst guard, prints `warning()` once to stderr.
void runWatched(const CtrlC& guard, const std::function<void()>& work, const std::function<std::string()>& warning,
                const std::function<void()>& tick = {},
                std::chrono::milliseconds period = std::chrono::milliseconds(200));

// What stopping now would leave the board in, and the final word after a stop.
namespace StopText {
// What stopping now would leave the board in (the window asks with the same words).
inline constexpr const Tri& WriteNotStarted = ParameterMessages::WriteNotStarted;
inline constexpr const Tri& WriteInProgress = ParameterMessages::WriteInProgress;
inline constexpr const Tri& WriteLeaving = ParameterMessages::WriteLeaving;
inline constexpr const Tri& FlashNotStarted = UpgradeText::FlashNotStarted;
inline constexpr const Tri& FlashEntering = UpgradeText::FlashEntering;
inline constexpr const Tri& FlashBlocks = UpgradeText::FlashBlocks;
inline constexpr const Tri& FlashFinishing = UpgradeText::FlashFinishing;
inline constexpr Tri IfStoppedNow{"Ctrl+C——如果现在停止：%1\n再按一次Ctrl+C停止；否则继续进行。",
                                  "Ctrl+C——如果現在停止：%1\n再按一次Ctrl+C停止；否則繼續進行。",
                                  "Ctrl+C: if it stops now, %1\nPress Ctrl+C again to stop; otherwise it goes on."};
inline constexpr Tri Stopped{"已按Ctrl+C停止：%1", "已按Ctrl+C停止：%1", "Stopped by Ctrl+C: %1"};
} // namespace StopText

// The platform's side (CtrlCPosix.cpp, CtrlCWin32.cpp) installs handlers that report each
// event as a press or as a stop; both only touch lock-free atomics.
namespace ctrlc {
void interruptPressed(); // Ctrl+C
void stopAtOnce();       // the program is asked to end: SIGTERM, hang-up, console closed
void installHandlers();
void removeHandlers();
} // namespace ctrlc

} // namespace kvtt::cli
