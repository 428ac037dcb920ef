/*
 * Starts a program with fork and execvp, with stdin from /dev/null and stdout and stderr on pipes,
 * and gathers its output piece by piece while it runs. running() is the only place the child is
 * reaped; soFar() and waitForError() go through it. Once running() sees the end, it reads the
 * pipes empty. finish() waits up to a limit and kills a program still running after it; the
 * destructor kills one still running.
 */
#include "support/RunningProgram.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtt::test {

RunningProgram::RunningProgram(const std::vector<std::string>& argvIn)
{
    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes these ends in the exec'd program. The dup2 copies made in the child lack
    // the flag, so they survive the exec. If a pipe cannot be made, pid_ stays -1.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return;
    // The arguments are copied because execvp takes non-const char pointers.
    std::vector<std::string> argv = argvIn;
    pid_ = fork();
    if (pid_ == 0) {
        if (const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC); nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        std::vector<char*> c;
        for (auto& a : argv)
            c.push_back(a.data());
        c.push_back(nullptr);
        execvp(c[0], c.data());
        _exit(127);
    }
    // The parent closes its write ends so that reads reach end-of-file once the child and its
    // descendants close theirs.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
    if (err_ >= 0)
        close(err_);
}

void RunningProgram::signal(int signalNumber) const
{
    if (pid_ > 0)
        kill(pid_, signalNumber);
}

void RunningProgram::collect(int timeoutMs)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // At most 4096 bytes are read from each ready pipe per call. POLLHUP counts as ready so that a
    // closed pipe's last bytes are read too.
    if (poll(fds, 2, timeoutMs) <= 0)
        return;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0)
            (i == 0 ? result_.out : result_.err).append(buf, static_cast<size_t>(n));
    }
}

bool RunningProgram::waitForError(const std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (result_.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end || !running())
            return result_.err.find(text) != std::string::npos;
        collect(50);
    }
    return true;
}

bool RunningProgram::running()
{
    collect(0);
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A program ended by a signal gets -1.
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        drain();
        return false;
    }
    return true;
}

const RunResult& RunningProgram::soFar()
{
    running();
    return result_;
}

void RunningProgram::drain()
{
    for (int fd : {out_, err_}) {
        char buf[4096];
        ssize_t n;
        // These reads block until end-of-file, which comes once every copy of the write end is
        // closed.
        while ((n = read(fd, buf, sizeof buf)) > 0)
            (fd == out_ ? result_.out : result_.err).append(buf, static_cast<size_t>(n));
    }
}

RunResult RunningProgram::finish(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end)
        collect(50);
    // If the program is still running at the deadline, it is killed and exitCode is set to -1.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        result_.exitCode = -1;
        drain();
    }
    return result_;
}

} // namespace kvtt::test
