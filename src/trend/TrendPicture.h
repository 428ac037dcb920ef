#pragma once
#include "common/Language.h"
#include "trend/TrendData.h"
#include "trend/TrendViews.h"

#include <string>
#include <vector>

namespace kvtt {

// Draws the panels one above the other, over the whole time of `data`, into a PNG file of
// width x height pixels, without a display; `title` heads the first panel. The file is
// written whole or not at all, and only as a regular file: a folder, named pipe or device at
// `path` is left as it is. False with `error` (in `language`) when it cannot be written.
bool writeTrendPicture(const TrendData& data, const std::vector<TrendPanel>& panels, Language language,
                       const std::string& title, int width, int height, const std::string& path, std::string& error);

} // namespace kvtt
