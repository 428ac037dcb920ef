#pragma once
#include "Board.h"

#include "common/StopSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kvtt::sim {

// The simulated board's end of a pseudo-terminal: reads requests, lets the board answer,
// and writes the replies with the configured timing faults. In wire-speed mode bytes take
// 10 bits each at the line's current baud rate in both directions.
class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pseudo-terminal; `linkPath` (optional) becomes a symbolic link to it.
    bool open(const std::string& linkPath = {});
    const std::string& devicePath() const { return slavePath_; }

    // Serves until `stop` is requested.
    void serve(Board& board, const Faults& faults, bool wireSpeed, const StopSignal& stop);

    // The baud rate the tool set on the line (9600 until it set one).
    std::uint32_t lineBaudRate() const;

    // Called after the board has taken in what arrived (and before any reply is sent).
    std::function<void()> afterInput;
    // Fault: the process ends abruptly (SIGKILL, as if killed) once this many bytes have
    // arrived, before the request that holds the last of them is answered. 0: never.
    std::uint64_t killAfterBytes = 0;

private:
    // Sends a reply; in wire-speed mode its first byte is due one byte time after `start`.
    void send(const Bytes& bytes, const Faults& faults, bool wireSpeed, std::chrono::steady_clock::time_point start,
              const StopSignal& stop);

    int master_ = -1;
    int slaveKeeper_ = -1; // keeps the line alive while the tool has it closed
    std::string slavePath_;
    std::string linkPath_;
};

} // namespace kvtt::sim
