#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with Debian's mingw-w64 into build-windows/ (or
# $KVTT_WINDOWS_BUILD_DIR): kvtt.exe and the core tests, and with Qt for Windows (built once
# per machine by scripts/build-qt-windows.sh) the desktop application kvttools.exe, kvtt-plot.exe
# and the window tests. Every program is static (no DLLs beyond the system's), kvttools.exe,
# kvtt.exe and kvtt-plot.exe stripped, each with its manifest and version information.
# GoogleTest is built for Windows from Debian's googletest sources once, into the build folder.
# Extra arguments go to ninja (targets).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KVTT_WINDOWS_BUILD_DIR:-build-windows}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "build-windows: the mingw-w64 cross compiler is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "build-windows: Debian's googletest sources are missing (scripts/install-deps.sh installs them)" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  # One cache for every checkout of the project on this machine (as scripts/build.sh).
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Qt for Windows, when it has been built: the desktop application and the window tests too.
gui=(-DKVTT_BUILD_GUI=OFF)
targets=(kvtt core_tests)
if qt=$(scripts/build-qt-windows.sh --prefix 2>/dev/null); then
  gui=(-DKVTT_BUILD_GUI=ON -DKVTT_WINDOWS_QT="$qt" -DQT_HOST_PATH=/usr
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  targets+=(kvttools kvtt-plot gui_tests)
else
  echo "build-windows: Qt for Windows is not built (scripts/build-qt-windows.sh): kvttools.exe is left out" >&2
fi

gtest=$build/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/install" \
    -Dgtest_disable_pthreads=OFF "${launcher[@]}" >/dev/null
  ninja -C "$gtest/build" install >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$PWD/$gtest/install" "${gui[@]}" "${launcher[@]}" >/dev/null
if [ $# -gt 0 ]; then
  ninja -C "$build" "$@"
else
  ninja -C "$build" "${targets[@]}"
fi
