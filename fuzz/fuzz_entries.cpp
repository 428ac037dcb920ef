// The readers of numbers a person types: the page fields and command-line values
// (NumberEntry), the factory page's fields, the calibration page's fields and the command
// line's calibration references ("N=VALUE").
//
// Input: a selector byte, two range bytes, then the text.
//
// Properties: an accepted number lies within its range and reads back from its plain decimal
// form; a refusal always comes with a message, and quotes at most 24 characters of the text;
// the readers agree on every text the strict reader accepts (the factory field and the
// calibration field read "0010" as ten, like the command line); a temperature accepted by the
// command line is the one the page reads from the same text; nothing is read past the length
// limit, and nothing takes longer than one pass.
#include "FuzzSupport.h"

#include "calibration/CalibrationEntries.h"
#include "calibration/CalibrationRequest.h"
#include "common/NumberEntry.h"
#include "factory/EntryNumber.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kvtt;

namespace {

constexpr std::int64_t Highs[] = {0, 1, 2, 9, 31, 255, 65535, 655350, 4294967295LL, 3600000};

void wholeNumbers(std::string_view text, std::uint8_t a, std::uint8_t b)
{
    const std::int64_t high = Highs[a % std::size(Highs)];
    const std::int64_t low = (b & 1) ? -Highs[(b >> 1) % std::size(Highs)] : 0;
    std::int64_t value = 0;
    const NumberEntryProblem problem = parseWholeNumber(text, low, high, value);
    if (problem == NumberEntryProblem::None) {
        FUZZ_CHECK(text.size() <= MaxNumberEntryLength);
        FUZZ_CHECK(value >= low && value <= high);
        std::int64_t again = 0;
        FUZZ_CHECK(parseWholeNumber(std::to_string(value), low, high, again) == NumberEntryProblem::None);
        FUZZ_CHECK(again == value);
        if (low == 0 && high <= 4294967295LL) {
            // The factory page and the calibration page read the same texts the same way.
            std::uint32_t factory = 0, calibration = 0;
            FUZZ_CHECK(parseEntryNumber(text, static_cast<std::uint32_t>(high), factory));
            FUZZ_CHECK(factory == value);
            FUZZ_CHECK(parseUnsignedEntry(text, static_cast<std::uint32_t>(high), calibration));
            FUZZ_CHECK(calibration == value);
        }
    } else {
        const std::string message = numberEntryMessage(problem, text, low, high, 0, Language::English);
        FUZZ_CHECK(!message.empty());
        FUZZ_CHECK(message.size() < 200);
    }
}

void decimals(std::string_view text, std::uint8_t a, std::uint8_t b)
{
    const int places = a % 4;
    const std::int64_t high = Highs[b % std::size(Highs)];
    const std::int64_t low = -high;
    std::int64_t value = 0;
    const NumberEntryProblem problem = parseDecimalNumber(text, places, low, high, value);
    if (problem == NumberEntryProblem::None) {
        FUZZ_CHECK(value >= low && value <= high);
        if (places == 1 && high <= 62804) {
            // What the command line takes as a temperature, the calibration page reads alike.
            FUZZ_CHECK(parseTemperatureEntry(text) == value);
        }
    } else {
        FUZZ_CHECK(!numberEntryMessage(problem, text, low, high, places, Language::SimplifiedChinese).empty());
    }
}

void calibrationEntries(std::string_view text, std::uint8_t a)
{
    // Entries separated by blanks, as a shell would hand them over.
    std::vector<std::string> entries;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            entries.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    entries.push_back(current);
    CalibrationJob job;
    std::string error;
    if (a & 1) {
        if (takeCellEntries(entries, job, Language::English, error)) {
            for (std::uint32_t mv : job.cellTargets)
                FUZZ_CHECK(mv <= MaxCellTargetMv);
        } else {
            FUZZ_CHECK(!error.empty() && error.size() < 300);
        }
    } else {
        if (takeTemperatureEntries(entries, job, Language::TraditionalChinese, error)) {
            for (const auto& t : job.temperatureTargets)
                FUZZ_CHECK(!t || temperatureInRange(*t));
        } else {
            FUZZ_CHECK(!error.empty() && error.size() < 300);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    switch (data[0] % 3) {
    case 0: wholeNumbers(text, data[1], data[2]); break;
    case 1: decimals(text, data[1], data[2]); break;
    default: calibrationEntries(text, data[1]); break;
    }
    // The quoted form of any text is short.
    FUZZ_CHECK(quotedEntry(text).size() <= 2 + 24 * 4 + 3);
    return 0;
}
