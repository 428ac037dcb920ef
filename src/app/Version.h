#pragma once
#include "app/AppTexts.h"

#include <string>

// The build's version, from the build system.
#ifndef KVTT_VERSION
#define KVTT_VERSION "unknown"
#endif

namespace kvtt {

// The version line of the About box and of `kvtt --version`: the release named in the
// window title and the build's own version.
inline std::string versionLine()
{
    return std::string(AppText::WindowTitle) + " (build " KVTT_VERSION ")";
}

} // namespace kvtt
