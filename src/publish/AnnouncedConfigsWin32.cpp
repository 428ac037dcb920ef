/*
 * Windows keeps the file in a kvttools folder under LOCALAPPDATA, made when missing and not
 * checked further.
 */
#include "publish/AnnouncedConfigs.h"

#include <cstdlib>
#include <direct.h>

namespace kvtt {

bool announcedConfigsFile(std::string& path, std::string& problem)
{
    const char* local = std::getenv("LOCALAPPDATA");
    if (!local || !*local) {
        problem = "LOCALAPPDATA is not set";
        return false;
    }
    const std::string folder = std::string(local) + "\\kvttools";
    ::_mkdir(folder.c_str()); // the user's own profile: private already
    path = folder + "\\mqtt-announced.json";
    return true;
}

} // namespace kvtt
