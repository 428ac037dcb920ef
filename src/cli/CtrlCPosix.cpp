// Ctrl+C on POSIX: SIGINT is a press of Ctrl+C; SIGTERM and SIGHUP (the terminal went away)
// stop at once.
#include "cli/CtrlC.h"

#include <csignal>

namespace kvtt::cli::ctrlc {
namespace {

extern "C" void onSignal(int signal)
{
    if (signal == SIGINT)
        interruptPressed();
    else
        stopAtOnce();
}

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(Signals)];

} // namespace

void installHandlers()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &action, &previous[i]);
}

void removeHandlers()
{
    for (std::size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
}

} // namespace kvtt::cli::ctrlc
