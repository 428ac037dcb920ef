/*
 * Gets the POSIX host name into a zeroed buffer; it is empty when gethostname fails.
 */
#include "publish/HostName.h"

#include <unistd.h>

namespace kvtt {

std::string machineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

} // namespace kvtt
