#pragma once
#include <atomic>

namespace kvtt {

// One transaction on the serial link at a time. Tested and set on the window thread (or the
// single command-line thread); cleared by whoever ends the transaction.
class LinkBusy {
public:
    bool isLinkFree() const { return !busy_.load(std::memory_order_acquire); }
    void setLinkBusy() { busy_.store(true, std::memory_order_release); }
    void clearLinkBusy() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

} // namespace kvtt
