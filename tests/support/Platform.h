#pragma once
#ifndef _WIN32
#include <unistd.h>
#endif

namespace kvtt::test {

// The test programs also run on Windows (under Wine on the build machine), where the build
// machine's own tools (objcopy, the simulator on a pseudo-terminal) cannot be started and
// where a folder's read-only flag does not stop writes into it (access lists do).
#ifdef _WIN32
inline constexpr bool OnWindows = true;
inline bool readOnlyFoldersRefuseWrites() { return false; }
#else
inline constexpr bool OnWindows = false;
inline bool readOnlyFoldersRefuseWrites() { return ::geteuid() != 0; } // root writes anyway
#endif

} // namespace kvtt::test
