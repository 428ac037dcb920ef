/*
 * Sets up the shared port state for board commands. The constructor picks a Ctrl+C guard from the
 * interrupt mode and points both the serial port and the clock at that guard's stop signal, or at
 * a signal that is never set. It then resolves the port options. open() only tries the port once
 * resolution left no usage error, and both failure texts read the reason the serial port gives for
 * its last open.
 */
#include "cli/BoardLink.h"

#include "common/Tri.h"

namespace kvtt::cli {
namespace {

std::unique_ptr<CtrlC> guardFor(BoardLink::Interrupt interrupt)
{
    switch (interrupt) {
    case BoardLink::Interrupt::StopAtOnce: return std::make_unique<CtrlC>(CtrlC::Mode::StopAtOnce);
    case BoardLink::Interrupt::AskFirst: return std::make_unique<CtrlC>(CtrlC::Mode::AskFirst);
    case BoardLink::Interrupt::Default: break;
    }
    // With Interrupt::Default there is no guard, so stopSignal() falls back to neverStopped_.
    return nullptr;
}

} // namespace

BoardLink::BoardLink(const PortOptions& options, Interrupt interrupt)
    : options_(options), guard_(guardFor(interrupt)), clock_(guard_ ? guard_->stopSignal() : neverStopped_)
{
    serial_.setStopSignal(&stopSignal());
    options_.resolve(serial_, comNumber_, name_, usageError_);
}

bool BoardLink::open()
{
    // The && stops early, so a port whose options did not resolve is never opened.
    return resolved() && serial_.open(comNumber_, options_.baud, options_.stopBitCode());
}

std::string BoardLink::openFailure(Language language) const
{
    return name_ + ": " + openProblem(language);
}

std::string BoardLink::openProblem(Language language) const
{
    return openFailureReason(serial_, language);
}

std::string stoppedText(Language language, bool inSetupMode)
{
    static constexpr Tri Stopped{"已按Ctrl+C停止。", "已按Ctrl+C停止。", "Stopped by Ctrl+C."};
    static constexpr Tri SetupMode{"已按Ctrl+C停止：板子可能停留在设置模式（用 kvtt factory exit 退出）。",
                                   "已按Ctrl+C停止：板子可能停留在設置模式（用 kvtt factory exit 退出）。",
                                   "Stopped by Ctrl+C: the board may be left in setup mode (kvtt factory exit leaves it)."};
    return (inSetupMode ? SetupMode : Stopped).text(language);
}

} // namespace kvtt::cli
