/*
 * Turns entries of the form N=VALUE into calibration targets. splitEntry checks each index and
 * rejects repeats, then the value is parsed and stored at index N-1 of the job's cell or
 * temperature targets. Processing stops at the first bad entry with a message in the requested
 * language. Targets from the entries before it are already written into the job.
 */
#include "calibration/CalibrationEntries.h"

#include "calibration/CalibrationTexts.h"
#include "common/NumberEntry.h"
#include "common/Tri.h"
#include "monitor/PackStatus.h"

#include <set>

namespace kvtt {
namespace {

constexpr Tri NotAnEntry{"%1不是“N=值”的形式（N为1到%2）", "%1不是“N=值”的形式（N為1到%2）",
                         "%1 is not N=VALUE with N from 1 to %2"};
constexpr Tri Twice{"%1重复给出", "%1重複給出", "%1 is given twice"};

// Splits "N=VALUE" with N from 1 to `last`; each N once.
bool splitEntry(const std::string& entry, int last, std::set<int>& seen, int& index, std::string& value,
                Language language, std::string& error)
{
    // Only the text before the first '=' is the index, so "3=3500" gives index 3 and value "3500".
    // An entry with no '=', or an index outside 1 to last, fails.
    const auto eq = entry.find('=');
    std::int64_t n = 0;
    if (eq == std::string::npos ||
        parseWholeNumber(std::string_view(entry).substr(0, eq), 1, last, n) != NumberEntryProblem::None) {
        error = fillText(NotAnEntry, language, quotedEntry(entry), std::to_string(last));
        return false;
    }
    index = static_cast<int>(n);
    // seen is shared across all the entries of one call, so "2=20" followed by "2=10" fails as
    // given twice.
    if (!seen.insert(index).second) {
        error = fillText(Twice, language, std::to_string(index));
        return false;
    }
    value = entry.substr(eq + 1);
    return true;
}

} // namespace

bool takeCellEntries(const std::vector<std::string>& entries, CalibrationJob& job, Language language,
                     std::string& error)
{
    std::set<int> seen;
    for (const auto& entry : entries) {
        int cell = 0;
        std::string value;
        if (!splitEntry(entry, static_cast<int>(CalibrationCellCount), seen, cell, value, language, error))
            return false;
        std::int64_t mv = 0;
        const NumberEntryProblem problem = parseWholeNumber(value, 0, MaxCellTargetMv, mv);
        const std::string name = "Cell" + std::to_string(cell);
        // Text that is too long gets the general number message; any other value that does not fit
        // 0 to MaxCellTargetMv gets the cell-specific one.
        if (problem == NumberEntryProblem::TooLong) {
            error = name + ": " + numberEntryMessage(problem, value, 0, MaxCellTargetMv, 0, language);
            return false;
        }
        if (problem != NumberEntryProblem::None) {
            error = fillText(CalibrationText::NotAWholeNumber, language, name, std::to_string(MaxCellTargetMv));
            return false;
        }
        job.cellTargets[static_cast<std::size_t>(cell - 1)] = static_cast<std::uint32_t>(mv);
    }
    return true;
}

bool takeTemperatureEntries(const std::vector<std::string>& entries, CalibrationJob& job, Language language,
                            std::string& error)
{
    // The page reads any text leniently; here only a number counts, in tenths of a kelvin
    // that fit 16 bits.
    constexpr std::int64_t Lowest = -static_cast<std::int64_t>(ZeroCelsiusRaw);
    constexpr std::int64_t Highest = 0xFFFF - static_cast<std::int64_t>(ZeroCelsiusRaw);
    std::set<int> seen;
    for (const auto& entry : entries) {
        int row = 0;
        std::string value;
        if (!splitEntry(entry, static_cast<int>(CalibrationSensorCount), seen, row, value, language, error))
            return false;
        std::int64_t tenths = 0;
        // The value is read with one decimal place into tenths.
        const NumberEntryProblem problem = parseDecimalNumber(value, 1, Lowest, Highest, tenths);
        const std::string name = "NTC" + std::to_string(row);
        // Here a range error gets the temperature-specific message and every other problem the
        // general one, the reverse of the choice made for cell entries.
        if (problem == NumberEntryProblem::OutOfRange) {
            error = fillText(CalibrationText::TemperatureOutOfRange, language, name);
            return false;
        }
        if (problem != NumberEntryProblem::None) {
            error = name + ": " + numberEntryMessage(problem, value, Lowest, Highest, 1, language);
            return false;
        }
        job.temperatureTargets[static_cast<std::size_t>(row - 1)] = static_cast<std::int32_t>(tenths);
    }
    return true;
}

} // namespace kvtt
