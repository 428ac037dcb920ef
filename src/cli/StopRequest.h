#pragma once
#include <atomic>

namespace kvtt::cli {

// While it lives, the user's request to stop the program sets `flag` instead of ending the
// process at once, so that a command can finish its cycle, close the port and say what it did.
// POSIX: SIGINT (Ctrl+C), SIGTERM and SIGHUP; Windows: Ctrl+C, Ctrl+Break and the console
// window being closed. The previous handling comes back when the guard ends. One at a time.
class StopRequestGuard {
public:
    explicit StopRequestGuard(std::atomic<bool>& flag);
    ~StopRequestGuard();
    StopRequestGuard(const StopRequestGuard&) = delete;
    StopRequestGuard& operator=(const StopRequestGuard&) = delete;
};

} // namespace kvtt::cli
