#pragma once
#include <fcntl.h>

namespace kvtt {

// Plain values that differ between the platforms. Code that differs lives in platform files
// (FooPosix.cpp / FooWin32.cpp), chosen by the build.
#ifdef _WIN32
inline constexpr bool WindowsBuild = true;
// Flags for ::open: the file is not passed on to programs this one starts, and its bytes are
// taken as they are (the file formats prescribe their own line ends).
inline constexpr int PrivateBinaryFile = _O_NOINHERIT | _O_BINARY;
// Opening never waits (a named pipe without a reader); Windows opens of files do not.
inline constexpr int OpenWithoutWaiting = 0;
// The characters that end a folder's name in a path.
inline constexpr const char* PathSeparators = "\\/";
#else
inline constexpr bool WindowsBuild = false;
inline constexpr int PrivateBinaryFile = O_CLOEXEC;
inline constexpr int OpenWithoutWaiting = O_NONBLOCK;
inline constexpr const char* PathSeparators = "/";
#endif

} // namespace kvtt
