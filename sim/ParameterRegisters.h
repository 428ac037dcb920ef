#pragma once
#include "Board.h"

#include <array>
#include <cstdint>
#include <string>

namespace kvtt::sim {

// The board's parameter store: the 48 setup words 0x10..0x3F, the texts 0xA0..0xA2 and the
// protection counters 0xAA. All of them answer only in setup mode. With a state file the
// words and texts survive from one run to the next: loaded at start, saved after each write.
class ParameterRegisters {
public:
    ParameterRegisters();

    // Loads `path` when it exists; false (with `error`) when it exists but cannot be read.
    bool useStateFile(const std::string& path, std::string& error);
    void install(Board& board);

    std::array<std::uint16_t, 48> words{};
    std::array<Bytes, 3> texts; // manufacturer, device name, bar code
    std::array<std::uint16_t, 11> counters{};

private:
    bool save() const;
    std::string statePath_;
};

} // namespace kvtt::sim
