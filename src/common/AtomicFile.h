#pragma once
#include <string>
#include <string_view>

namespace kvtt {

// Writes `content` to a temporary file beside `path` (beside the link's target when `path` is a
// symbolic link), flushes it to disk and renames it over `path`, so that a failed save never
// leaves a half-written file or destroys the one that was there. The new file keeps the old
// one's permissions, or gets those of any newly created file. False when anything failed.
bool writeFileAtomically(const std::string& path, std::string_view content);

} // namespace kvtt
