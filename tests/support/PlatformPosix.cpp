/*
 * POSIX versions of the platform helpers, built on permission bits, a FIFO and forked children.
 */
#include "support/Platform.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kvtt::test {

void markReadOnly(const std::string& path)
{
    ::chmod(path.c_str(), 0444);
}

NamedPipe::NamedPipe(const std::string& folder, const std::string& name) : path_(folder + "/" + name)
{
    if (::mkfifo(path_.c_str(), 0600) != 0)
        path_.clear();
}

NamedPipe::~NamedPipe()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}

unsigned long endedProcessId()
{
    // The child exits at once and is reaped, so the returned id names no process until the system
    // reuses it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}

OtherProcess::OtherProcess()
{
    const pid_t child = ::fork();
    // The child sleeps in pause() until the destructor sends SIGKILL and reaps it. If fork fails,
    // id_ stays 0 and the destructor does nothing.
    if (child == 0) {
        for (;;)
            ::pause();
    }
    id_ = child > 0 ? static_cast<unsigned long>(child) : 0;
}

OtherProcess::~OtherProcess()
{
    if (id_ == 0)
        return;
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    int status = 0;
    ::waitpid(static_cast<pid_t>(id_), &status, 0);
}

} // namespace kvtt::test
