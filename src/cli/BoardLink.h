#pragma once
#include "cli/CtrlC.h"
#include "cli/PortOptions.h"
#include "common/Clock.h"
#include "common/Language.h"
#include "protocol/SerialPort.h"

#include <atomic>
#include <memory>
#include <string>

namespace kvtt::cli {

// What every command that talks to the board starts with: the port its options name, a
// Ctrl+C guard, the stop signal that ends the port's reads and writes at once, and a clock
// whose waits end with it. Commands that run a whole sequence (a monitoring cycle, a
// parameter read, a download) hand serial(), comNumber() and clock() to it; the others open()
// the port and run their frames on serial().
class BoardLink {
public:
    enum class Interrupt {
        StopAtOnce, // the first Ctrl+C stops the exchange before its next frame
        AskFirst,   // the first Ctrl+C says what stopping would leave the board in, the second stops
        Default,    // no guard: Ctrl+C ends the program (for commands that also wait on the network)
    };

    BoardLink(const PortOptions& options, Interrupt interrupt);
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    // Whether the options name a port; otherwise usageError() says why (exit code 2).
    bool resolved() const { return usageError_.empty(); }
    const std::string& usageError() const { return usageError_; }

    // Opens the port at the options' baud rate and stop bits. False when it cannot be opened
    // (or a stop came first); openFailure() says why.
    bool open();
    // "COM3 (/dev/ttyUSB2): in use by another program": the port and why its last open, here
    // or inside a sequence run on serial(), failed.
    std::string openFailure(Language language) const;
    // The same without the port's name: "in use by another program".
    std::string openProblem(Language language) const;

    SerialPort& serial() { return serial_; }
    int comNumber() const { return comNumber_; }
    const std::string& name() const { return name_; }
    std::uint32_t baudRate() const { return options_.baud; }
    int stopBitCode() const { return options_.stopBitCode(); }
    Clock& clock() { return clock_; }

    // The guard (none with Interrupt::Default, where stopped() stays false).
    const CtrlC* guard() const { return guard_.get(); }
    bool stopped() const { return stopSignal().requested(); }

private:
    const StopSignal& stopSignal() const { return guard_ ? guard_->stopSignal() : neverStopped_; }

    const PortOptions& options_;
    std::unique_ptr<CtrlC> guard_;
    StopSignal neverStopped_;
    SerialPort serial_;
    StoppableClock clock_;
    int comNumber_ = 0;
    std::string name_;
    std::string usageError_;
};

// "Stopped by Ctrl+C." in `language`, for a command whose exchange a stop cut short; with
// `inSetupMode`, for one that may have entered setup mode, also that the board may be in it
// still and how to leave it.
std::string stoppedText(Language language, bool inSetupMode = false);

} // namespace kvtt::cli
