#pragma once
// A device an ordinary user may not open, and a stretch of a test run as such a user.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kvtt::test {

// A pseudo-terminal whose device has mode 000: any user but root is refused it (EACCES).
class LockedTerminal {
public:
    LockedTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        if (const char* name = ::ptsname(master_); name && ::chmod(name, 0) == 0)
            device_ = name;
    }
    ~LockedTerminal()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    LockedTerminal(const LockedTerminal&) = delete;
    LockedTerminal& operator=(const LockedTerminal&) = delete;

    // Empty when no terminal could be made.
    const std::string& device() const { return device_; }

private:
    int master_ = -1;
    std::string device_;
};

// While it lives, the whole process (every thread) checks file access as user and group
// 65534 (nobody): run as root, the test would otherwise open any device. Root keeps its saved
// identity and takes it back at the end. Run as an ordinary user, it changes nothing.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        if (::setegid(65534) != 0)
            return;
        if (::seteuid(65534) != 0) {
            ::setegid(0);
            return;
        }
        dropped_ = ok_ = true;
    }
    ~AsOrdinaryUser()
    {
        if (dropped_) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // False when root could not give up its rights (a container without them).
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool dropped_ = false;
};

} // namespace kvtt::test
