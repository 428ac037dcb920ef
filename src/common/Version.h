#pragma once
#include <string>

// The build's version, from the build system.
#ifndef KVTT_VERSION
#define KVTT_VERSION "unknown"
#endif

namespace kvtt {

// The program's name and release as its window title shows them, also the caption of the
// messages that speak for the whole program.
inline constexpr const char* ProgramTitle = "KVTTools V1.A-20180514";

// The version line of the About box and of `kvtt --version`: the release named in the
// window title and the build's own version.
inline std::string versionLine()
{
    return std::string(ProgramTitle) + " (build " KVTT_VERSION ")";
}

} // namespace kvtt
