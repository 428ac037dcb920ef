#pragma once
#include <string>
#include <sys/types.h>

namespace kvtt {

// The lock files that serial programs on Linux agree on: "<lock folder>/LCK..<device>"
// holding the owner's process id as ten right-aligned digits and a newline (some older
// programs write it as a 4-byte binary number; both are read). A lock whose process no
// longer runs is stale and is ignored (and replaced when this program takes the port).
//
// The lock folder is $KVTT_LOCK_DIR when set, else /run/lock, else /var/lock. The device name
// is the device's real path (links resolved) below /dev with '/' written as '_':
// /dev/ttyUSB0 -> LCK..ttyUSB0, /dev/pts/3 -> LCK..pts_3.
class PortLock {
public:
    // What holder() and heldBy() give for a lock file that is there but cannot be read (its
    // permissions keep this user out): it counts as held, since nothing shows it stale.
    static constexpr pid_t Unreadable = -1;

    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    static std::string folder();
    static std::string lockFileFor(const std::string& devicePath);
    // The process id of a running process that holds the device's lock file, Unreadable when
    // the file cannot be read, or 0 when there is none (no file, or a stale one). Our own
    // process id counts as stale: the caller has already locked the device itself (flock)
    // when it asks.
    static pid_t holder(const std::string& devicePath);

    // Takes the device's lock file for this process. False, with holder() set, when a running
    // process holds it. When the lock folder cannot be written, no file is made and the
    // call still succeeds: there is nothing another program holds.
    bool acquire(const std::string& devicePath);
    // Removes the lock file if it is ours and still names this process.
    void release();

    pid_t heldBy() const { return heldBy_; }
    bool owned() const { return !path_.empty(); }

private:
    std::string path_; // the lock file this process made, or empty
    pid_t heldBy_ = 0;
};

} // namespace kvtt
