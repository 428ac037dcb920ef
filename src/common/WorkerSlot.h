#pragma once
#include <atomic>
#include <memory>
#include <thread>

namespace kvtt {

// The last started worker (monitoring cycle, parameter read or write, firmware download, a
// page's exchange). Each starter replaces it; the monitoring timer starts a cycle only when
// it has ended.
class WorkerSlot {
public:
    ~WorkerSlot() { join(); }
    bool running() const { return running_ && running_->load(); }
    // Starts `job` on a new thread, after the previous worker has been joined.
    template <typename Job>
    void start(Job job)
    {
        join();
        auto flag = std::make_shared<std::atomic<bool>>(true);
        running_ = flag;
        thread_ = std::thread([flag, job = std::move(job)]() mutable {
            job();
            flag->store(false);
        });
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> running_;
};

} // namespace kvtt
