#include "cli/CtrlC.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace kvtt::cli {
namespace {

// The platform's handler (a signal handler, a console control handler) reaches only what
// lives outside any object; lock-free atomics, and the stop signal's request, are safe to
// touch from it.
StopSignal stopRequested;
std::atomic<int> interruptPresses{0};
std::atomic<int> pressesToStop{1};

} // namespace

namespace ctrlc {

void interruptPressed()
{
    const int presses = interruptPresses.fetch_add(1) + 1;
    if (presses >= pressesToStop.load())
        stopRequested.request();
}

void stopAtOnce()
{
    stopRequested.request();
}

} // namespace ctrlc

CtrlC::CtrlC(Mode mode)
{
    stopRequested.reset();
    interruptPresses = 0;
    pressesToStop = mode == Mode::AskFirst ? 2 : 1;
    ctrlc::installHandlers();
}

CtrlC::~CtrlC()
{
    ctrlc::removeHandlers();
}

const StopSignal& CtrlC::stopSignal() const
{
    return stopRequested;
}

int CtrlC::presses() const
{
    return interruptPresses.load();
}

void runWatched(const CtrlC& guard, const std::function<void()>& work, const std::function<std::string()>& warning,
                const std::function<void()>& tick, std::chrono::milliseconds period)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_one();
    });
    // A press cannot wake the wait: look for one at least every 100 ms.
    const auto step = std::min(period, std::chrono::milliseconds(100));
    auto nextTick = std::chrono::steady_clock::now();
    bool warned = false;
    std::unique_lock lock(mutex);
    while (!done) {
        if (tick && std::chrono::steady_clock::now() >= nextTick) {
            lock.unlock();
            tick();
            lock.lock();
            nextTick = std::chrono::steady_clock::now() + period;
        }
        if (!warned && guard.presses() > 0 && !guard.stopped() && warning) {
            warned = true;
            const std::string text = warning();
            lock.unlock();
            if (!text.empty())
                std::cerr << "\n" << text << std::endl;
            lock.lock();
        }
        ended.wait_for(lock, step, [&] { return done; });
    }
    lock.unlock();
    worker.join();
}

} // namespace kvtt::cli
