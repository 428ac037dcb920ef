#pragma once
#include <string>

namespace kvtt {

// This machine's name ("" when the system does not say).
std::string machineName();

} // namespace kvtt
