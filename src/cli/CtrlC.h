#pragma once
#include "common/StopSignal.h"
#include "common/Tri.h"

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
inline constexpr Tri WriteNotStarted{"尚未写入任何参数：板子保持原有参数。", "尚未寫入任何參數：板子保持原有參數。",
                                     "nothing is written yet: the board keeps its parameters."};
inline constexpr Tri WriteInProgress{
    "板子处于设置模式，已写入%1/%2个参数帧：其余参数保持原值，板子停留在设置模式，直到重新写入或重启。",
    "板子處於設置模式，已寫入%1/%2個參數幀：其餘參數保持原值，板子停留在設置模式，直到重新寫入或重啟。",
    "the board is in setup mode with %1 of %2 parameter frames written: the others keep their old values, and the "
    "board stays in setup mode until it is written again or restarted."};
inline constexpr Tri WriteLeaving{"所有参数已写入，板子正在退出设置模式：板子可能停留在设置模式。",
                                  "所有參數已寫入，板子正在退出設置模式：板子可能停留在設置模式。",
                                  "every parameter is written and the board is leaving setup mode: it may stay in "
                                  "setup mode."};
inline constexpr Tri FlashNotStarted{"尚未要求板子重启：板子仍在运行原有程序。", "尚未要求板子重啟：板子仍在運行原有程序。",
                                     "the board has not been asked to restart: it still runs its application."};
inline constexpr Tri FlashEntering{
    "已要求板子重启进入引导程序：板子可能停留在引导程序中，没有可运行的程序，直到重新升级。",
    "已要求板子重啟進入引導程序：板子可能停留在引導程序中，沒有可運行的程序，直到重新升級。",
    "the board has been asked to restart into its boot loader: it may stay there, without an application, until it "
    "is flashed again."};
inline constexpr Tri FlashBlocks{
    "板子处于引导程序中，已写入%1/%2个数据块：没有完整的程序，板子将停留在引导程序中，直到重新升级。",
    "板子處於引導程序中，已寫入%1/%2個數據塊：沒有完整的程序，板子將停留在引導程序中，直到重新升級。",
    "the board is in its boot loader with %1 of %2 blocks written: without a complete application it stays in its "
    "boot loader until it is flashed again."};
inline constexpr Tri FlashFinishing{"所有数据块已写入，正在通知板子启动新程序：板子可能停留在引导程序中。",
                                    "所有數據塊已寫入，正在通知板子啟動新程序：板子可能停留在引導程序中。",
                                    "every block is written and the board is being told to start its new application: "
                                    "it may stay in its boot loader."};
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
