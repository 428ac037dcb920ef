/*
 * Gets the Windows computer name. On success GetComputerNameA sets size to the name's length
 * without the terminator.
 */
#include "publish/HostName.h"

#include <windows.h>

namespace kvtt {

std::string machineName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size))
        return "";
    return std::string(name, size);
}

} // namespace kvtt
