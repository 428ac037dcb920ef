#include "protocol/PortLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

// The process id a lock file names, 0 when there is none or it names none, and
// PortLock::Unreadable when the file is there but cannot be read: then nobody can tell that
// it is stale, and it counts as held.
pid_t readLockPid(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : PortLock::Unreadable;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (n < 0)
        return readError == EAGAIN ? 0 : PortLock::Unreadable;
    if (n == 0)
        return 0;
    bool ascii = true;
    for (ssize_t i = 0; i < n; ++i) {
        const char c = text[i];
        ascii = ascii && ((c >= '0' && c <= '9') || c == ' ' || c == '\n' || c == '\t');
    }
    if (ascii) {
        const long pid = std::strtol(text, nullptr, 10);
        return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
    }
    if (n == static_cast<ssize_t>(sizeof(std::int32_t))) {
        std::int32_t pid = 0;
        std::memcpy(&pid, text, sizeof pid);
        return pid > 0 ? pid : 0;
    }
    return 0;
}

bool running(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The lock file's process when it is another running process, Unreadable when the file
// cannot be read, else 0.
pid_t liveOwner(const std::string& lockFile)
{
    const pid_t pid = readLockPid(lockFile);
    if (pid == PortLock::Unreadable)
        return pid;
    return pid != ::getpid() && running(pid) ? pid : 0;
}

} // namespace

std::string PortLock::folder()
{
    if (const char* dir = std::getenv("KVTT_LOCK_DIR"); dir && *dir)
        return dir;
    std::error_code ec;
    if (std::filesystem::is_directory("/run/lock", ec))
        return "/run/lock";
    return "/var/lock";
}

std::string PortLock::lockFileFor(const std::string& devicePath)
{
    std::error_code ec;
    std::string real = std::filesystem::canonical(devicePath, ec).string();
    if (ec)
        real = devicePath;
    std::string name;
    if (real.starts_with("/dev/")) {
        name = real.substr(5);
        for (char& c : name)
            if (c == '/')
                c = '_';
    } else {
        name = std::filesystem::path(real).filename().string();
    }
    return folder() + "/LCK.." + name;
}

pid_t PortLock::holder(const std::string& devicePath)
{
    return liveOwner(lockFileFor(devicePath));
}

bool PortLock::acquire(const std::string& devicePath)
{
    release();
    heldBy_ = 0;
    const std::string lockFile = lockFileFor(devicePath);
    // Written in full under a name of our own, then linked into place, so that nobody ever
    // reads a half-written lock and two programs cannot both take it.
    const std::string temporary = lockFile + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // No say in the lock folder: honour what others wrote, make nothing.
        heldBy_ = liveOwner(lockFile);
        return heldBy_ == 0;
    }
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    bool taken = false;
    for (int attempt = 0; written && attempt < 2 && !taken; ++attempt) {
        if (::link(temporary.c_str(), lockFile.c_str()) == 0) {
            taken = true;
            break;
        }
        if (errno != EEXIST)
            break;
        heldBy_ = liveOwner(lockFile);
        if (heldBy_ != 0)
            break;
        ::unlink(lockFile.c_str()); // stale: its process has ended
    }
    ::unlink(temporary.c_str());
    if (taken) {
        path_ = lockFile;
        return true;
    }
    if (heldBy_ == 0)
        heldBy_ = liveOwner(lockFile);
    return heldBy_ == 0;
}

void PortLock::release()
{
    if (path_.empty())
        return;
    if (readLockPid(path_) == ::getpid())
        ::unlink(path_.c_str());
    path_.clear();
}

} // namespace kvtt
