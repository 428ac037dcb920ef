#!/usr/bin/env bash
# Configures and builds KVTTools into build/ (or $KVTT_BUILD_DIR): everything, or only the
# targets named in $KVTT_BUILD_TARGETS (blank-separated).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KVTT_BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # One cache for every checkout of the project on this machine.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
# shellcheck disable=SC2086
ninja -C "$build" ${KVTT_BUILD_TARGETS:-}
