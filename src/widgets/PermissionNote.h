#pragma once
#include "common/Language.h"

#include <QString>

#include <string>

namespace kvtt {

// The paragraph added below a "cannot open the port" message when the user may not open the
// port (`deniedPort` names it, see deniedPortName): which port, and how to get access.
// Empty when `deniedPort` is empty.
QString permissionNote(const std::string& deniedPort, Language language);

} // namespace kvtt
