// The picture writer of a build without Qt: the log commands say plainly that it is missing.
#include "trend/TrendPicture.h"

namespace kvtt {

bool canWriteTrendPicture()
{
    return false;
}

bool writeTrendPicture(const TrendData&, const std::vector<TrendPanel>&, Language, const std::string&, int, int,
                       const std::string&, std::string& error)
{
    error = "this kvtt was built without Qt and cannot draw pictures; build with the desktop application";
    return false;
}

} // namespace kvtt
