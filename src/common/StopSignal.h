#pragma once
#include <atomic>
#include <chrono>

namespace kvtt {

// A request to stop that a sleeping thread sees at once: every wait on it (a pause, the
// interval between two monitoring cycles, a serial read waiting for its reply) ends the moment
// a stop is requested, without waking up in between to look. Requested once, from any thread;
// on POSIX request() is async-signal-safe, so a signal handler may call it.
//
// POSIX: an eventfd that becomes readable on request (waits poll it beside their own
// descriptors); Windows: a manual-reset event (waits wait on it beside their own handles).
class StopSignal {
public:
    using Time = std::chrono::steady_clock::time_point;

    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void request() noexcept;
    // Clears a request, for the next piece of work.
    void reset() noexcept;
    bool requested() const noexcept { return flag_.load(std::memory_order_acquire); }

    // Sleeps until `deadline` or until a stop is requested, in one wait. True when stopped.
    // A punctual sleep wakes at its deadline to the microsecond where the platform allows (for
    // the protocol's pauses, which the board's timing depends on); otherwise the system may
    // wake it up to a thousandth of its length late, and it costs one system call less.
    enum class Wake { Punctual, Loose };
    bool sleepUntil(Time deadline, Wake wake = Wake::Punctual) const;

#ifdef _WIN32
    // Signalled once a stop is requested.
    void* event() const { return event_; }
#else
    // Readable once a stop is requested; -1 when the system had no descriptor to give (waits
    // then look at the flag every 20 ms).
    int fd() const { return fd_; }
#endif

private:
    std::atomic<bool> flag_{false};
#ifdef _WIN32
    void* event_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace kvtt
