#pragma once
#include "calibration/CalibrationRequest.h"
#include "common/Language.h"

#include <string>
#include <vector>

namespace kvtt {

// The references of a voltage and temperature calibration as the command line takes them:
// "N=VALUE", N the cell (1..32) or the fitted sensor (1..8), each N at most once. Cell values
// are whole millivolts (0 leaves the cell as it is); temperatures are degrees Celsius with at
// most one decimal, within what the board's register can carry. Each entry is read in one
// pass, with the length limit of every number entry.

// Fills `job.cellTargets`; false with `error` (in `language`) at the first entry refused.
bool takeCellEntries(const std::vector<std::string>& entries, CalibrationJob& job, Language language,
                     std::string& error);
// Fills `job.temperatureTargets`; likewise.
bool takeTemperatureEntries(const std::vector<std::string>& entries, CalibrationJob& job, Language language,
                            std::string& error);

} // namespace kvtt
