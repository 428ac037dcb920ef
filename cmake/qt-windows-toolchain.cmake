# Toolchain for building Qt itself for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# variant). scripts/build-qt-windows.sh copies it into the Qt it builds, whose qt.toolchain.cmake
# loads it from there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kvtt_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kvtt_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kvtt_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kvtt_triple}-windres)
find_program(CMAKE_AR ${_kvtt_triple}-gcc-ar-posix)
find_program(CMAKE_RANLIB ${_kvtt_triple}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${_kvtt_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
