// The page values that collectParameters checks before anything is sent or saved.
//
// Input: a list of changes to a new page (which field, what value; texts as bytes).
//
// Properties: the verdict does not depend on the language; a refusal names a rule, carries a
// message and fills nothing; a set that passes, shown on a page again and collected, is the
// same set (what is sent is what the page shows); and it survives the parameter file: saved
// by the tool's writer and read back, it is the same set.
#include "FuzzSupport.h"

#include "params/PageValues.h"
#include "params/ParameterFile.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kvtt;

namespace {

using U = std::uint32_t PageValues::*;
using S = std::int32_t PageValues::*;
using T = std::string PageValues::*;
using I = int PageValues::*;

constexpr U Unsigned[] = {
    &PageValues::DesignCapacity, &PageValues::CycleCapacity, &PageValues::FullChargeVol, &PageValues::ChargeEndVol,
    &PageValues::fet_ctrl_time_set, &PageValues::led_disp_time_set, &PageValues::VoltageCap80,
    &PageValues::VoltageCap60, &PageValues::VoltageCap40, &PageValues::VoltageCap20, &PageValues::year,
    &PageValues::month, &PageValues::day, &PageValues::SerialNumber, &PageValues::CycleCount,
    &PageValues::CellOverVoltage, &PageValues::CellOVRelease, &PageValues::CellOVDelay,
    &PageValues::CellUnderVoltage, &PageValues::CellUVRelease, &PageValues::CellUVDelay,
    &PageValues::PackOverVoltage, &PageValues::PackOVRelease, &PageValues::PackOVDelay,
    &PageValues::PackUnderVoltage, &PageValues::PackUVRelease, &PageValues::PackUVDelay, &PageValues::ChgOverTemp,
    &PageValues::ChgOTRelease, &PageValues::ChgOTDelay, &PageValues::ChgUTDelay, &PageValues::DisOverTemp,
    &PageValues::DsgOTRelease, &PageValues::DsgOTDelay, &PageValues::DsgUTDelay, &PageValues::OverChargeCurrent,
    &PageValues::ChgOCRDelay, &PageValues::ChgOCDelay, &PageValues::OverDisCurrent, &PageValues::DsgOCRDelay,
    &PageValues::DsgOCDelay, &PageValues::HardCellOverVoltage, &PageValues::HardCellUnderVoltage,
    &PageValues::BalanceStartVoltage, &PageValues::BalanceWindow};
constexpr S Signed[] = {&PageValues::ChgLowTemp, &PageValues::ChgUTRelease, &PageValues::DisLowTemp,
                        &PageValues::DsgUTRelease};
constexpr T Texts[] = {&PageValues::DischargingRate, &PageValues::SenseResistor, &PageValues::ManufacturerName,
                       &PageValues::DeviceName, &PageValues::BarCode};
constexpr I Indices[] = {&PageValues::packNumberIndex,       &PageValues::overCurrent2Index,
                         &PageValues::overCurrent2DelayIndex, &PageValues::shortCircuitIndex,
                         &PageValues::shortCircuitDelayIndex, &PageValues::overVoltageDelayIndex,
                         &PageValues::underVoltageDelayIndex, &PageValues::scReleaseIndex};

PageValues pageFrom(FuzzedDataProvider& in)
{
    PageValues p; // a new page (its date is 2000-01-01)
    p.DeviceName = "BMS";
    const int changes = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < changes && in.remaining_bytes(); ++i) {
        // Small values near the limits are as likely as any other.
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: p.*in.PickValueInArray(Unsigned) = in.ConsumeIntegral<std::uint32_t>(); break;
        case 1: p.*in.PickValueInArray(Unsigned) = in.ConsumeIntegralInRange<std::uint32_t>(0, 70000); break;
        case 2: p.*in.PickValueInArray(Signed) = in.ConsumeIntegralInRange<std::int32_t>(-400, 7000); break;
        case 3: p.*in.PickValueInArray(Texts) = in.ConsumeRandomLengthString(40); break;
        case 4: p.*in.PickValueInArray(Indices) = in.ConsumeIntegralInRange(-2, 260); break;
        default: {
            const auto bit = in.ConsumeIntegralInRange<std::size_t>(0, BatteryConfigBitCount + NtcCount);
            if (bit < BatteryConfigBitCount)
                p.functions[bit] = in.ConsumeBool();
            else if (bit < BatteryConfigBitCount + NtcCount)
                p.ntc[bit - BatteryConfigBitCount] = in.ConsumeBool();
            else
                p.doubling = in.ConsumeBool();
        }
        }
    }
    return p;
}

ParameterSet markedSet()
{
    ParameterSet s;
    s.DesignCapacity = 4242;
    s.ProtectionCounts[3] = 17;
    return s;
}

bool hasLineBreak(const ParameterSet& s)
{
    for (TextField t : AllTextFields)
        if (parameterText(s, t).find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const PageValues page = pageFrom(in);

    ParameterSet set = markedSet();
    const CollectResult result = collectParameters(page, Language::English, set);
    for (Language other : {Language::SimplifiedChinese, Language::TraditionalChinese}) {
        ParameterSet otherSet = markedSet();
        const CollectResult r = collectParameters(page, other, otherSet);
        FUZZ_CHECK(r.ok == result.ok && r.failedRule == result.failedRule && otherSet == set);
    }
    if (!result) {
        FUZZ_CHECK(result.failedRule > 0 && !result.message.empty());
        FUZZ_CHECK(set == markedSet());
        return 0;
    }
    FUZZ_CHECK(set.ProtectionCounts == markedSet().ProtectionCounts);

    // Shown on the page again and collected: the same set.
    const PageValues shown = pageValuesFromSet(set);
    ParameterSet again = markedSet();
    const CollectResult second = collectParameters(shown, Language::English, again);
    FUZZ_CHECK(second.ok);
    FUZZ_CHECK(again == set);

    // Through the parameter file (a text with a line break is refused by the saver).
    if (!hasLineBreak(set)) {
        ParameterSet loaded;
        ParameterFileReport report;
        FUZZ_CHECK(parseParameterFile(formatParameterFile(set), loaded, &report) == ParameterFileResult::Ok);
        loaded.ProtectionCounts = set.ProtectionCounts; // the file holds no counters
        FUZZ_CHECK(report.keysMatch());
        FUZZ_CHECK(loaded == set);
    }
    return 0;
}
