#pragma once
#include "common/Language.h"
#include "params/PageValues.h"
#include "params/ParameterSet.h"

#include <string>
#include <vector>

namespace kvtt {

// One line of the engineering view of a parameter set: the field's key, its label and its
// value with the unit, in the chosen language (UTF-8). The packed hardware bytes give one
// line per part (threshold, delay, doubling flag).
struct ParameterRow {
    std::string key;
    std::string label;
    std::string value;
};

// "2018-05-14".
std::string productionDate(const PageValues& page);

// Every field except the protection counters, in register order.
std::vector<ParameterRow> parameterRows(const PageValues& page, Language language);

struct ParameterDifference {
    std::string key;
    std::string label;
    std::string first;  // the value in the first set
    std::string second; // the value in the second set
};

// Field by field, in engineering units; fields whose raw values differ where the engineering
// view cannot tell them apart (a temperature off the whole-degree grid, bits the page does
// not show) are listed with their raw values. Protection counters are not compared.
std::vector<ParameterDifference> compareParameters(const ParameterSet& first, const ParameterSet& second,
                                                   Language language);

} // namespace kvtt
