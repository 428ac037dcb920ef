#include "protocol/PortProblem.h"

namespace kvtt {

// Windows says only "access denied" for a port in use; it does not tell by whom.
bool findPortHolder(const std::string&, long&, std::string&)
{
    return false;
}

std::string programOfProcess(long)
{
    return {};
}

} // namespace kvtt
