# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# variant with POSIX threads, which std::thread needs). Programs are linked statically, so a
# kvtt.exe runs on a bare Windows (or Wine) without the toolchain's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVTT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVTT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVTT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVTT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVTT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages: the target's own (GoogleTest built for Windows, found through CMAKE_PREFIX_PATH)
# and the header-only libraries of the build machine, which cmake/windows/ wraps.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The POSIX functions the core uses that the Windows C runtime offers only on request
# (localtime_r).
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_C_SOURCE=200809L")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine on the build machine.
find_program(KVTT_WINE NAMES wine wine64)
if(KVTT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVTT_WINE})
endif()

# The header-only libraries come from the build machine (see cmake/windows/).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# Qt for Windows (scripts/build-qt-windows.sh), when given: found as its own toolchain file
# would find it, with the build machine's Qt tools (QT_HOST_PATH) for moc, rcc and uic.
if(KVTT_WINDOWS_QT)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KVTT_WINDOWS_QT)
  list(PREPEND CMAKE_PREFIX_PATH ${KVTT_WINDOWS_QT}/lib/cmake)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KVTT_WINDOWS_QT})
  list(PREPEND CMAKE_MODULE_PATH ${KVTT_WINDOWS_QT}/lib/cmake/Qt6/platforms)
endif()
