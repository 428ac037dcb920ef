#include "cli/CtrlC.h"

#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace kvtt::cli {
namespace {

// A signal handler can reach only what lives outside any object; lock-free atomics are safe
// to touch from it.
std::atomic<bool> stopRequested{false};
std::atomic<int> interruptPresses{0};
std::atomic<int> pressesToStop{1};

extern "C" void onSignal(int signal)
{
    if (signal == SIGINT) {
        const int presses = interruptPresses.fetch_add(1) + 1;
        if (presses < pressesToStop.load())
            return;
    }
    stopRequested.store(true);
}

struct sigaction previousInt, previousTerm, previousHup;

} // namespace

CtrlC::CtrlC(Mode mode)
{
    stopRequested = false;
    interruptPresses = 0;
    pressesToStop = mode == Mode::AskFirst ? 2 : 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGHUP, &action, &previousHup);
}

CtrlC::~CtrlC()
{
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGHUP, &previousHup, nullptr);
}

const std::atomic<bool>& CtrlC::stopFlag() const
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
    // A signal cannot wake the wait: look for a press at least every 100 ms.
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

std::string fillText(const Tri& pattern, Language language, const std::string& first, const std::string& second)
{
    std::string text = pattern.text(language);
    if (auto p = text.find("%1"); p != std::string::npos)
        text.replace(p, 2, first);
    if (auto p = text.find("%2"); p != std::string::npos)
        text.replace(p, 2, second);
    return text;
}

} // namespace kvtt::cli
