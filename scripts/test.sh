#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then the core
# tests again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j2 --timeout 300)

echo "== core tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVTT_SANITIZE=ON -DKVTT_BUILD_GUI=OFF >/dev/null
ninja -C build-sanitize core_tests kvtt kvtt-sim
(cd build-sanitize && ctest --output-on-failure -j2 --timeout 300 -L core)
