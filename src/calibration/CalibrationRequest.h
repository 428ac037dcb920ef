#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "monitor/PackStatus.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Port.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvtt {

// What one calibration run writes.
enum class CalibrationRequest : std::uint8_t {
    VoltageTemperature = 0, // every non-zero cell target, then every filled target of a fitted sensor
    IdleCurrent = 41,       // the zero-current point
    ChargeCurrent = 42,     // the charge reference
    DischargeCurrent = 43,  // the discharge reference
};

// The result code of a run. Codes 1 to 32 name the last cell whose write failed
// (`cellFailure`).
enum class CalibrationResult : std::uint8_t {
    Success = 0,
    TemperatureFailed = 40,
    IdleCurrentFailed = 41,
    ChargeCurrentFailed = 42,
    DischargeCurrentFailed = 43,
    UnknownError = 255, // the board did not leave setup mode
};
constexpr CalibrationResult cellFailure(int cell)
{
    return static_cast<CalibrationResult>(cell);
}
constexpr bool isCellFailure(CalibrationResult result)
{
    const auto code = static_cast<int>(result);
    return code >= 1 && code <= 32;
}

inline constexpr std::size_t CalibrationCellCount = 32;
inline constexpr std::size_t CalibrationSensorCount = 8;
// Waits of the run: after entering setup mode, after leaving it.
inline constexpr std::uint32_t SetupSettleMs = 50;
inline constexpr std::uint32_t ExitSettleMs = 1000;
// How long a request waits for the serial link.
inline constexpr std::uint32_t CalibrationWaitLimitMs = 5000;
// Entry limits: a cell target is one 16-bit word in mV; a current reference goes to the board
// in 10 mA as one 16-bit word.
inline constexpr std::uint32_t MaxCellTargetMv = 0xFFFF;
inline constexpr std::uint32_t MaxCurrentReferenceMa = 0xFFFF * 10 + 9;
inline constexpr std::uint32_t MinChargeReferenceMa = 100;
// Live currents above this count as charging.
inline constexpr std::int32_t ChargingAboveMa = 100;

// Everything a run needs, copied from the entries when the request is made.
struct CalibrationJob {
    CalibrationRequest request = CalibrationRequest::VoltageTemperature;
    std::array<std::uint32_t, CalibrationCellCount> cellTargets{}; // mV; 0 = not calibrated
    // Tenths of a degree Celsius of each temperature target field that is not empty. Field k
    // belongs to the k-th fitted sensor.
    std::array<std::optional<std::int32_t>, CalibrationSensorCount> temperatureTargets{};
    std::uint32_t chargeReference = 0;    // mA
    std::uint32_t dischargeReference = 0; // mA, a positive magnitude
};

struct CalibrationOutcome {
    bool setupEntered = false; // false: the board did not answer the setup-mode entry; nothing else was sent
    bool maskRead = false;     // the sensor mask (register 0x2E) was read
    std::uint16_t sensorMask = 0;
    CalibrationResult result = CalibrationResult::Success;
    int writeCount = 0;        // calibration writes attempted
    // The closing setup-mode exit failed (result UnknownError): the board is still in setup
    // mode, and why.
    bool stayedInSetup = false;
    LinkFailure exitFailure = LinkFailure::None;
    bool successful() const { return setupEntered && result == CalibrationResult::Success && writeCount > 0; }
};

// Runs one calibration on an open port: setup-mode entry, 50 ms, the sensor mask, the
// request's writes in order (a failed write does not stop the others; the result code names
// the last failure), setup-mode exit with 0x2828 (a failure makes the result UnknownError),
// 1000 ms. When the mask cannot be read nothing is written, setup mode is still left and the
// result is the failure of what was asked. When the setup-mode entry fails the run ends there.
CalibrationOutcome runCalibration(Port& port, const CalibrationJob& job, Clock& clock = steadyClock());

// The message of a run that entered setup mode (caption "Prompt").
const Tri& calibrationResultText(const CalibrationOutcome& outcome);
// The whole message after a run that entered setup mode (UTF-8): the result's text, and for a
// board left in setup mode what happened, why, and how to leave it (`exitHint`).
std::string calibrationMessage(const CalibrationOutcome& outcome, Language language, const std::string& exitHint);

// A temperature entry in tenths of a degree: the whole part before a point as a signed
// integer (0 when the text does not begin with one), the one digit after it (0 when missing
// or not a digit; later digits ignored); negative as a whole when the text is. "25.37" gives
// 253, "-0.5" gives -5, "abc" gives 0. Very long numbers are held at +-999999999.
std::int32_t parseTemperatureEntry(std::string_view text);
// Whether a temperature in tenths of a degree fits the board's register (0.1 K in 16 bits).
bool temperatureInRange(std::int32_t tenthsCelsius);
// The register value of a temperature target: tenths of a kelvin.
std::uint16_t temperatureRegisterValue(std::int32_t tenthsCelsius);

// An unsigned entry field: digits only (blanks around them allowed), at most `max`. An empty
// field reads as 0. False when the text is anything else.
bool parseUnsignedEntry(std::string_view text, std::uint32_t max, std::uint32_t& value);

// The checks of the current buttons before anything is queued. `liveMa` is the last live
// current shown (nothing when none has been shown: the direction check is skipped).
enum class CurrentRefusal { None, ZeroCurrent, Discharging, Charging };
CurrentRefusal checkChargeCalibration(std::uint32_t referenceMa, std::optional<std::int32_t> liveMa);
CurrentRefusal checkDischargeCalibration(std::uint32_t referenceMa, std::optional<std::int32_t> liveMa);
// The refusal's message (caption CalibrationText::ErrorCaption). Empty texts for None.
const Tri& currentRefusalText(CurrentRefusal refusal);

// Live display forms: "%dmV", "%0.1fC" (from 0.1 K), and the pack current in mA.
std::string liveCellText(std::uint16_t mV);
std::string liveTemperatureText(std::uint16_t deciKelvin);
std::int32_t liveCurrentMilliamps(const PackStatus& status);

} // namespace kvtt
