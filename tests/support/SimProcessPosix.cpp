/*
 * Starts the simulator as a child process and takes the first line it prints on standard output as
 * the board's device, and separately runs any program to its end, collecting its output, error
 * output and exit code. SimProcess keeps the child's id in pid_: running() probes it with a null
 * signal, and stop() sends SIGTERM, reaps the child and sets pid_ to -1, so a later stop() or the
 * destructor does nothing. runProgram reads both output pipes together so that neither pipe can
 * fill and block the child.
 */
#include "support/SimProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtt::test {
namespace {

// The path compiled in through KVTT_SIM_PATH, else the bare name; execv does not search PATH, so a
// bare name is looked up in the working directory.
std::string defaultSimPath()
{
#ifdef KVTT_SIM_PATH
    return KVTT_SIM_PATH;
#else
    return "kvtt-sim";
#endif
}

// The pointers point into the strings of `args`, so `args` must outlive the returned array and
// must not change size while it is used; the trailing nullptr ends the list as exec requires.
std::vector<char*> cArgs(std::vector<std::string>& args)
{
    std::vector<char*> out;
    for (auto& a : args)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& simPath)
{
    int outPipe[2];
    // O_CLOEXEC closes both original ends in the child at exec; only the copy that dup2 puts on
    // standard output survives, since dup2 clears that flag on the new descriptor.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> argv{simPath.empty() ? defaultSimPath() : simPath};
    argv.insert(argv.end(), args.begin(), args.end());
    // If fork fails, pid_ is -1 and the parent's read below meets end-of-file at once, so device_
    // stays empty.
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        auto c = cArgs(argv);
        execv(c[0], c.data());
        // Reached only when exec fails; 127 is the shell's code for a command that could not be
        // run.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or read would never see end-of-file when
    // the child exits.
    close(outPipe[1]);
    std::string line;
    pollfd p{outPipe[0], POLLIN, 0};
    // Each poll waits up to 5 s; a child that stays silent that long, or exits, ends the loop with
    // no newline.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0) {
        char buf[256];
        const ssize_t n = read(outPipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(outPipe[0]);
    // Only text before the first newline becomes the device; anything read after it is dropped,
    // and with no newline device_ stays empty.
    if (auto nl = line.find('\n'); nl != std::string::npos)
        device_ = line.substr(0, nl);
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::running() const
{
    // Signal 0 only checks that the process exists; a child that has exited but is not yet reaped
    // still counts as running.
    return pid_ > 0 && kill(pid_, 0) == 0;
}

void SimProcess::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

RunResult runProgram(const std::vector<std::string>& argvIn, const std::vector<std::string>& extraEnv)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    // On a pipe failure the default RunResult comes back and no child is started.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> argv = argvIn;
    const pid_t pid = fork();
    if (pid == 0) {
        // Never the tester's terminal: a program that may ask (a password) must not wait on it.
        if (const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC); nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // putenv keeps the pointer it is given, hence the strdup; this runs only in the child, so
        // the tester's environment is untouched.
        for (const auto& e : extraEnv)
            putenv(strdup(e.c_str()));
        auto c = cArgs(argv);
        // execvp searches PATH, unlike the simulator's execv.
        execvp(c[0], c.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Runs until both pipes have reached end-of-file; a poll error also ends the loop.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed pipe is read once more, returns 0 and is retired.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace kvtt::test
