// The stop request on Linux: an eventfd, written once on request, which every wait polls.
#include "common/StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

namespace kvtt {
namespace {

using Steady = std::chrono::steady_clock;

// One timer a thread, kept for the thread's life: a punctual sleep arms it and polls it beside
// the stop. A timer descriptor fires at its time to the nanosecond (a poll's own time-out is
// rounded to milliseconds and given a slack of a thousandth of its length); the thread then
// still takes a while to run again (tens of microseconds on an idle machine, more under
// load). So the timer is armed that while before the deadline, as the thread's recent wake-ups
// took, and the rest is waited out on the clock: the sleep ends within microseconds of its
// deadline, for a spin of about as long as the wake-ups vary.
class ThreadTimer {
public:
    ThreadTimer() : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}
    ~ThreadTimer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    bool usable() const { return fd_ >= 0; }
    // When to wake up for `deadline`.
    Steady::time_point alarmFor(Steady::time_point deadline) const { return deadline - wakeUp_; }

    // Sleeps until the alarm for `deadline`, or until `stop` becomes readable (or a signal
    // comes).
    void sleepBefore(Steady::time_point deadline, int stop)
    {
        const auto alarm = alarmFor(deadline);
        if (!arm(alarm)) {
            waitForStop(stop, alarm);
            return;
        }
        pollfd waits[2] = {{fd_, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(waits, 2, -1) == 1 && waits[0].revents) {
            // How late this wake-up came, as an average of the recent ones (an outlier counts
            // as half a millisecond at most).
            const auto late = std::min(Steady::now() - alarm, Steady::duration(MaxWakeUp));
            wakeUp_ += (late - wakeUp_) / 8;
        }
    }

    static void waitForStop(int stop, Steady::time_point until)
    {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Steady::now());
        if (left.count() <= 0)
            return;
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        pollfd p{stop, POLLIN, 0};
        ::ppoll(&p, 1, &timeout, nullptr);
    }

private:
    static constexpr std::chrono::microseconds MaxWakeUp{500};

    bool arm(Steady::time_point when)
    {
        const auto since = when.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        itimerspec value{};
        value.it_value.tv_sec = static_cast<time_t>(seconds.count());
        value.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
        if (value.it_value.tv_sec <= 0 && value.it_value.tv_nsec <= 0)
            value.it_value.tv_nsec = 1; // zero would disarm it
        return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &value, nullptr) == 0;
    }

    int fd_;
    Steady::duration wakeUp_ = std::chrono::microseconds(50); // how long a wake-up takes
};

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The longest single sleep when there is no descriptor to poll.
constexpr auto FallbackStep = std::chrono::milliseconds(20);

} // namespace

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void StopSignal::request() noexcept
{
    flag_.store(true, std::memory_order_release);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

void StopSignal::reset() noexcept
{
    flag_.store(false, std::memory_order_release);
    if (fd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }
}

bool StopSignal::sleepUntil(Time deadline, Wake wake) const
{
    thread_local ThreadTimer timer;
    if (fd_ < 0) {
        while (!requested() && Steady::now() < deadline)
            std::this_thread::sleep_until(std::min(deadline, Steady::now() + FallbackStep));
        return requested();
    }
    if (wake == Wake::Loose || !timer.usable()) {
        while (!requested() && Steady::now() < deadline)
            ThreadTimer::waitForStop(fd_, deadline);
        return requested();
    }
    while (!requested() && Steady::now() < timer.alarmFor(deadline))
        timer.sleepBefore(deadline, fd_);
    // The last stretch, on the clock.
    while (!requested() && Steady::now() < deadline)
        relax();
    return requested();
}

} // namespace kvtt
