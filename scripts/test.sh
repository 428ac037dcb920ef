#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, the Windows build's
# tests under Wine (Qt for Windows is built first, once per machine: about 30 CPU-minutes, then
# cached), then the core tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzzing harness over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j2 --timeout 300)

if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v wine >/dev/null 2>&1; then
  echo "== Qt for Windows (built once per machine, then taken from the cache) =="
  scripts/build-qt-windows.sh >/dev/null
  echo "== Windows build (mingw-w64): kvtt.exe, kvttools.exe and their tests under Wine =="
  scripts/build-windows.sh
  scripts/test-windows.sh
else
  echo "== Windows build and its tests under Wine: SKIPPED (mingw-w64 or Wine is not installed) =="
fi

echo "== core tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVTT_SANITIZE=ON -DKVTT_BUILD_GUI=OFF >/dev/null
ninja -C build-sanitize core_tests kvtt kvtt-sim
(cd build-sanitize && ctest --output-on-failure -j2 --timeout 300 -L core)

echo "== fuzzing harnesses: 10 s each over their seeds (scripts/fuzz.sh) =="
scripts/fuzz.sh 10
