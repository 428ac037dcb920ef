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

// One timer a thread, kept for the thread's life: a wait arms it for its deadline and polls it
// beside the stop. A timer descriptor fires exactly at its deadline (a poll's own time-out
// is rounded to milliseconds and given a slack of a thousandth of its length).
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

    // Armed for `deadline` on the monotonic clock (which steady_clock reads); -1 when there
    // is no timer.
    int armedFor(Steady::time_point deadline)
    {
        if (fd_ < 0)
            return -1;
        const auto since = deadline.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
        if (when.it_value.tv_sec <= 0 && when.it_value.tv_nsec <= 0)
            when.it_value.tv_nsec = 1; // zero would disarm it
        return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0 ? fd_ : -1;
    }

private:
    int fd_;
};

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
    while (!requested()) {
        const auto now = Steady::now();
        if (now >= deadline)
            return false;
        if (fd_ < 0) {
            std::this_thread::sleep_until(std::min(deadline, now + FallbackStep));
            continue;
        }
        int r = -1;
        if (const int timerFd = wake == Wake::Punctual ? timer.armedFor(deadline) : -1; timerFd >= 0) {
            pollfd waits[2] = {{timerFd, POLLIN, 0}, {fd_, POLLIN, 0}};
            r = ::poll(waits, 2, -1);
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
            const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                                   static_cast<long>(left.count() % 1'000'000'000)};
            pollfd stop{fd_, POLLIN, 0};
            r = ::ppoll(&stop, 1, &timeout, nullptr);
        }
        if (r < 0 && errno != EINTR)
            std::this_thread::sleep_until(std::min(deadline, now + FallbackStep));
    }
    return true;
}

} // namespace kvtt
