/*
 * Points `target` at the caller's flag and gives SIGINT, SIGTERM and SIGHUP one handler that only
 * stores true there, saving each earlier action in `previous` for the destructor to restore.
 */
#include "cli/StopRequest.h"

#include <csignal>

namespace kvtt::cli {
namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<std::atomic<bool>*> target{nullptr};
struct sigaction previous[3];

void onSignal(int)
{
    if (auto* flag = target.load())
        flag->store(true);
}

} // namespace

StopRequestGuard::StopRequestGuard(std::atomic<bool>& flag)
{
    target.store(&flag);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &action, &previous[i]);
}

StopRequestGuard::~StopRequestGuard()
{
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &previous[i], nullptr);
    // Cleared only after the old actions are back, so a signal in between is not swallowed.
    target.store(nullptr);
}

} // namespace kvtt::cli
