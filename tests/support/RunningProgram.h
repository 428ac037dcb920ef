#pragma once
#include "support/SimProcess.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvtt::test {

// A program started in the background, to be signalled while it runs (Ctrl+C) and then
// waited for. What it prints is collected as it comes.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void signal(int signalNumber) const;
    // Collects output until stderr holds `text` (true) or `limit` has passed or the program
    // ended (false).
    bool waitForError(const std::string& text, std::chrono::milliseconds limit);
    // Whether it is still running (collects what it printed meanwhile).
    bool running();
    // What it printed so far (collected now).
    const RunResult& soFar();
    pid_t pid() const { return pid_; }
    // Waits for the end (killing it after `limit`); exitCode -1 when it was killed.
    RunResult finish(std::chrono::milliseconds limit);

private:
    void collect(int timeoutMs);
    void drain(); // after the end: everything still in the pipes

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    RunResult result_;
};

} // namespace kvtt::test
