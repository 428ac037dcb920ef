#pragma once
#include "Board.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace kvtt::sim {

struct PackOptions {
    int cells = 13;         // 1..32
    int sensors = 3;        // 0..8
    std::string hardwareVersion = "KVT-BMS-13S-V2.1";
    bool still = false; // the pack keeps its first state, so that every reading is the same
};

// A plausible pack that changes over time: the current swings between charge and discharge,
// the state of charge and cell voltages follow, the cells balance near the top, the
// temperatures drift, and protections trip at the ends.
class PackModel {
public:
    explicit PackModel(PackOptions options);

    // Registers 0x00 (setup entry), 0x01 (setup exit), 0x03, 0x04, 0x05.
    void install(Board& board);

    // Advances the model to `secondsSinceStart`.
    void update(double secondsSinceStart);

    Bytes basicInfo() const;
    Bytes cellVoltages() const;
    Bytes hardwareVersion() const;

    // Parts other registers adjust (capacity edit, MOSFET control, balance commands).
    std::uint16_t remainingCapacity = 0; // 10 mAh
    std::uint16_t nominalCapacity = 10000;
    std::uint16_t cycleCount = 37;
    std::uint16_t productionDate = static_cast<std::uint16_t>((24 << 9) | (3 << 5) | 18);
    std::uint8_t softwareVersion = 0x21;
    bool chargeFetForcedOff = false;
    bool dischargeFetForcedOff = false;
    // Balancing: 0 by itself near the top of charge, 1 odd cells, 2 even cells, 3 off.
    std::uint8_t balanceMode = 0;
    // Asleep: both switches off until the pack is charged.
    bool shipMode = false;

    // Calibration: from now on cell `index` (0-based), the `row`-th reported temperature and
    // the current read as the given value at this moment (and drift on from there). False
    // for a cell or row the pack does not have.
    int cellCount() const { return options_.cells; }
    int sensorCount() const { return options_.sensors; }
    bool calibrateCell(int index, std::uint16_t mV);
    bool calibrateTemperature(int row, std::uint16_t deciKelvin);
    void calibrateCurrent(std::int16_t tenMilliamps);
    // Advances the model to the present.
    void updateToNow();

private:
    PackOptions options_;
    std::array<std::uint16_t, 32> cells_{};
    std::array<std::uint16_t, 8> temperatures_{};
    std::int16_t current_ = 0;
    std::uint32_t balance_ = 0;
    std::uint16_t protection_ = 0;
    std::uint8_t soc_ = 60;
    double lastUpdate_ = 0;
    double charge_ = 0; // remaining charge in 10 mAh units, fractional
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // Calibration corrections added to what the pack measures.
    std::array<int, 32> cellOffsets_{};
    std::array<int, 8> temperatureOffsets_{};
    int currentOffset_ = 0;
};

} // namespace kvtt::sim
