/*
 * Runs one calibration on the board, and provides the parsing, range checks and texts that the
 * page uses before and after a run. `runCalibration` enters setup mode, reads the fitted-sensor
 * mask, writes the job's registers, and always tries to leave setup mode once it has entered it.
 * The outcome records whether setup was entered, how many writes were attempted, the last failure
 * and any exit failure; `calibrationResultText` and `calibrationMessage` turn that into the
 * message. The entry helpers parse field text without throwing: temperature text never fails to
 * parse, while unsigned entries are refused outright.
 */
#include "calibration/CalibrationRequest.h"

#include "calibration/CalibrationTexts.h"
#include "protocol/BmsProtocol.h"
#include "protocol/LinkTexts.h"
#include "protocol/Registers.h"

#include <cctype>
#include <cstdlib>

namespace kvtt {
namespace {

// Clamping the whole part here keeps `whole * 10 + tenth` at most 999999999, inside `int32_t`.
constexpr std::int32_t MaxWholePart = 99999999;

bool isBlank(char c)
{
    // Cast to unsigned char because `std::isspace` is undefined for negative char values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The failure a run reports when it could not learn which sensors are fitted: that of what
// was asked.
CalibrationResult failureOf(const CalibrationJob& job)
{
    switch (job.request) {
    case CalibrationRequest::IdleCurrent: return CalibrationResult::IdleCurrentFailed;
    case CalibrationRequest::ChargeCurrent: return CalibrationResult::ChargeCurrentFailed;
    case CalibrationRequest::DischargeCurrent: return CalibrationResult::DischargeCurrentFailed;
    case CalibrationRequest::VoltageTemperature: break;
    }
    // For a voltage run, the failure names the first cell with a non-zero target; targets only on
    // cells 5 and 9 give `cellFailure(5)`. With no cell targets it is `TemperatureFailed`.
    for (std::size_t n = 0; n < CalibrationCellCount; ++n)
        if (job.cellTargets[n] != 0)
            return cellFailure(static_cast<int>(n + 1));
    return CalibrationResult::TemperatureFailed;
}

} // namespace

CalibrationOutcome runCalibration(Port& port, const CalibrationJob& job, Clock& clock)
{
    CalibrationOutcome out;
    // If entry fails, the default outcome is returned with `setupEntered` false: no mask read, no
    // writes, no exit.
    if (!enterFactoryMode(port, clock))
        return out;
    out.setupEntered = true;
    waitMilliseconds(SetupSettleMs, clock);

    std::uint32_t mask = 0;
    // The mask is read as a word, and only its low 16 bits are kept in the outcome.
    out.maskRead = readWord(port, Reg::NtcConfiguration, mask, clock);
    out.sensorMask = static_cast<std::uint16_t>(mask);

    auto write = [&](std::uint8_t reg, std::uint32_t value, CalibrationResult onFailure) {
        // Counted before the write, so failed attempts count too; `calibrationResultText` uses a
        // count of zero to tell an all-zero run.
        ++out.writeCount;
        if (!writeWord(port, reg, static_cast<std::uint16_t>(value & 0xFFFF), clock))
            out.result = onFailure;
    };
    if (!out.maskRead) {
        // With no mask the fields cannot be matched to sensors, so nothing is written and the run
        // goes straight to the exit.
        out.result = failureOf(job);
    } else {
        switch (job.request) {
        case CalibrationRequest::VoltageTemperature: {
            for (std::size_t n = 0; n < CalibrationCellCount; ++n)
                if (job.cellTargets[n] != 0)
                    write(static_cast<std::uint8_t>(Reg::FirstCellCalibration + n), job.cellTargets[n],
                          cellFailure(static_cast<int>(n + 1)));
            // Field k belongs to the k-th fitted sensor: only a set bit moves on to the next field.
            std::size_t k = 0;
            // Example: mask 0b101 sends field 0 to register `FirstTemperatureCalibration + 0` and
            // field 1 to `FirstTemperatureCalibration + 2`; bit 1 is skipped.
            for (std::size_t bit = 0; bit < CalibrationSensorCount && k < CalibrationSensorCount; ++bit) {
                if (!(mask >> bit & 1u))
                    continue;
                // An empty field still uses up its fitted sensor; it is just not written.
                if (const auto& target = job.temperatureTargets[k])
                    write(static_cast<std::uint8_t>(Reg::FirstTemperatureCalibration + bit),
                          temperatureRegisterValue(*target), CalibrationResult::TemperatureFailed);
                ++k;
            }
            break;
        }
        case CalibrationRequest::IdleCurrent:
            write(Reg::IdleCurrentCalibration, 0, CalibrationResult::IdleCurrentFailed);
            break;
        case CalibrationRequest::ChargeCurrent:
            // The reference is sent in units of 10 mA, truncated: 12345 mA is written as 1234.
            // `MaxCurrentReferenceMa` (655359) divides down to 65535, which fits one word.
            write(Reg::ChargeCurrentCalibration, job.chargeReference / 10, CalibrationResult::ChargeCurrentFailed);
            break;
        case CalibrationRequest::DischargeCurrent:
            write(Reg::DischargeCurrentCalibration, job.dischargeReference / 10,
                  CalibrationResult::DischargeCurrentFailed);
            break;
        }
    }

    // Exit is attempted after any entered run, including one whose mask read failed. Its failure
    // replaces whatever result the writes left.
    if (const LinkResult left = exitFactoryMode(port, Reg::ExitAfterWrite, clock); !left) {
        out.result = CalibrationResult::UnknownError;
        out.stayedInSetup = true;
        out.exitFailure = left.failure();
    }
    // The settle wait runs even when the exit failed.
    waitMilliseconds(ExitSettleMs, clock);
    return out;
}

const Tri& calibrationResultText(const CalibrationOutcome& outcome)
{
    using namespace CalibrationText;
    if (isCellFailure(outcome.result))
        return VoltageFailed;
    switch (outcome.result) {
    // A successful run that wrote nothing, because every target was zero or empty, gets the "all
    // zero" text.
    case CalibrationResult::Success: return outcome.writeCount > 0 ? Successful : AllZero;
    case CalibrationResult::TemperatureFailed: return TemperatureFailed;
    case CalibrationResult::IdleCurrentFailed: return IdleCurrentFailed;
    case CalibrationResult::ChargeCurrentFailed: return ChargeCurrentFailed;
    case CalibrationResult::DischargeCurrentFailed: return DischargeCurrentFailed;
    case CalibrationResult::UnknownError: break;
    }
    return UnknownError;
}

std::int32_t parseTemperatureEntry(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // The sign comes from the first non-blank character and applies to the whole value, because a
    // whole part of 0 cannot carry it: "-0.5" gives -5.
    const bool negative = i < text.size() && text[i] == '-';
    // The whole part, read as a signed decimal integer would be (the sign is kept apart).
    std::size_t j = i;
    if (j < text.size() && (text[j] == '-' || text[j] == '+'))
        ++j;
    std::int32_t whole = 0;
    for (; j < text.size() && isDigit(text[j]); ++j)
        whole = whole >= MaxWholePart / 10 ? MaxWholePart : whole * 10 + (text[j] - '0');
    std::int32_t tenth = 0;
    // The tenth digit is the character after the first '.' anywhere in the text.
    if (const auto point = text.find('.'); point != std::string_view::npos && point + 1 < text.size() &&
                                           isDigit(text[point + 1]))
        tenth = text[point + 1] - '0';
    const std::int32_t value = whole * 10 + tenth;
    return negative ? -value : value;
}

bool temperatureInRange(std::int32_t tenthsCelsius)
{
    // Computed in 64 bits so the sum cannot overflow even for the clamped extremes such as
    // 999999999.
    const std::int64_t raw = std::int64_t{tenthsCelsius} + ZeroCelsiusRaw;
    return raw >= 0 && raw <= 0xFFFF;
}

std::uint16_t temperatureRegisterValue(std::int32_t tenthsCelsius)
{
    // The value wraps into 16 bits; callers check `temperatureInRange` before using it.
    return static_cast<std::uint16_t>((tenthsCelsius + ZeroCelsiusRaw) & 0xFFFF);
}

bool parseUnsignedEntry(std::string_view text, std::uint32_t max, std::uint32_t& value)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::uint64_t v = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so `v` never exceeds max*10+9 and long input cannot overflow.
        // For example, "70000" with max 65535 is refused at its fifth digit.
        if (v > max)
            return false;
    }
    // An empty or all-blank field leaves the loop untouched and reads as 0.
    value = static_cast<std::uint32_t>(v);
    return true;
}

CurrentRefusal checkChargeCalibration(std::uint32_t referenceMa, std::optional<std::int32_t> liveMa)
{
    // References below 100 mA, such as 50, are refused as zero current.
    if (referenceMa < MinChargeReferenceMa)
        return CurrentRefusal::ZeroCurrent;
    // A negative live current means the pack is discharging; with no live value the direction test
    // is skipped.
    if (liveMa && *liveMa < 0)
        return CurrentRefusal::Discharging;
    return CurrentRefusal::None;
}

CurrentRefusal checkDischargeCalibration(std::uint32_t referenceMa, std::optional<std::int32_t> liveMa)
{
    // A discharge reference is refused only when it is exactly 0.
    if (referenceMa == 0)
        return CurrentRefusal::ZeroCurrent;
    // Live currents up to 100 mA are tolerated as noise; anything above counts as charging.
    if (liveMa && *liveMa > ChargingAboveMa)
        return CurrentRefusal::Charging;
    return CurrentRefusal::None;
}

const Tri& currentRefusalText(CurrentRefusal refusal)
{
    // Static, so the returned reference outlives the call.
    static constexpr Tri None{"", "", ""};
    switch (refusal) {
    case CurrentRefusal::ZeroCurrent: return CalibrationText::ZeroCurrent;
    case CurrentRefusal::Discharging: return CalibrationText::Discharging;
    case CurrentRefusal::Charging: return CalibrationText::Charging;
    case CurrentRefusal::None: break;
    }
    return None;
}

std::string liveCellText(std::uint16_t mV)
{
    return std::to_string(mV) + "mV";
}

std::string liveTemperatureText(std::uint16_t deciKelvin)
{
    const int tenths = static_cast<int>(deciKelvin) - ZeroCelsiusRaw;
    // The magnitude is split apart from the sign so that -5 tenths prints as "-0.5C" rather than
    // "0.-5C".
    const int magnitude = std::abs(tenths);
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + "C";
}

std::int32_t liveCurrentMilliamps(const PackStatus& status)
{
    // Widened to 32 bits before the multiplication by ten.
    return std::int32_t{signedCurrent(status)} * 10;
}

std::string calibrationMessage(const CalibrationOutcome& outcome, Language language, const std::string& exitHint)
{
    std::string text = calibrationResultText(outcome).text(language);
    // Only a board left in setup mode gets the exit failure's reason and the hint appended on a
    // new line.
    if (outcome.stayedInSetup)
        text += "\n" + fillText(LinkText::StayedInSetup, language, LinkText::failureText(outcome.exitFailure).text(language),
                                exitHint);
    return text;
}

} // namespace kvtt
