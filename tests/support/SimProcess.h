#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvtt::test {

// Runs kvtt-sim as a separate process on its own pseudo-terminal for the length of a test.
// Under Wine (SimProcessWin32.cpp) the simulator is the build machine's ($KVTT_SIM) and its
// board a COM port of the Wine prefix: the one `--com N` asks for, or a free one; devicePath()
// is then that port (\\.\COMn).
class SimProcess {
public:
    // Starts the simulator with `args` (or the program `simPath`, which prints what devicePath()
    // returns on its first line); devicePath() is empty when it did not come up.
    explicit SimProcess(const std::vector<std::string>& args = {}, const std::string& simPath = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& devicePath() const { return device_; }
    bool running() const;
    void stop();

private:
    pid_t pid_ = -1;
    std::string device_;
    std::string folder_; // Wine: where the program's output, process id and end are found
    int com_ = 0;        // Wine: the board's COM port in the prefix

};

// Runs a program to its end; returns its exit code (or -1) and what it printed.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

} // namespace kvtt::test
