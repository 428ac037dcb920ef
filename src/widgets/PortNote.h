#pragma once
#include "common/Language.h"
#include "protocol/PortProblem.h"

#include <QString>

namespace kvtt {

// The paragraph added below a "cannot open the port" message: which port, what went wrong
// (missing, in use and by whom, no permission and how to get it, ...) and what to do.
// Empty when the port opened (or the program was closing).
QString portNote(const PortOpenFailure& failure, Language language);

} // namespace kvtt
