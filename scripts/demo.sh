#!/usr/bin/env bash
# Installs what is missing, builds the three programs, publishes a simulated board as COM1 in
# a port folder of its own, and starts the desktop tool on it with a settings file of its own
# (the user's Comfig.ini is not touched) that names that port, monitoring at once: the pack is
# live on screen without a click. The board, its port folder and the demo's settings are
# removed when the tool is closed, on Ctrl+C, and when anything fails. Without a display, the
# board is shown by the command line tool instead (Ctrl+C ends it).
#
# KVTT_BUILD_DIR: the build folder (build/); KVTT_DEMO_COM: the COM number (1);
# KVTT_DEMO_PREBUILT=1: use the programs already built there (no installing, no building).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KVTT_BUILD_DIR:-build}
com=${KVTT_DEMO_COM:-1}

app=""
sim=""
service=""
ports=""
# Runs on every exit. Each step stands on its own: a board that has already ended must not
# keep the port folder from going.
cleanup() {
  set +e
  for p in $app $sim $service; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  [ -n "$ports" ] && rm -rf "$ports"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ "${KVTT_DEMO_PREBUILT:-}" != 1 ]; then
  scripts/install-deps.sh
  # Only what the demo runs (the tests are built by scripts/test.sh), configured as the test
  # command configures it, so that neither builds anything twice.
  KVTT_BUILD_TARGETS="kvtt kvtt-sim" scripts/build.sh
  if ninja -C "$build" -t targets all | grep '^kvttools:' >/dev/null; then
    KVTT_BUILD_TARGETS=kvttools scripts/build.sh
  fi
fi

# A port folder for this demo only, so that no link of the user's own ports is touched.
ports=$(mktemp -d "${TMPDIR:-/tmp}/kvtt-demo-ports.XXXXXX")
export KVTT_PORT_DIR=$ports
out=$ports/sim.out
"$build/kvtt-sim" --com "$com" --cells 13 --sensors 4 >"$out" 2>/dev/null &
sim=$!
for _ in $(seq 50); do
  [ -s "$out" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$out" ]; then
  echo "demo: the simulated board did not start" >&2
  exit 1
fi
echo "Simulated board published as COM$com ($(head -n1 "$out"))."
# The test provisioning service at the tool's default address, for the factory tab's 网络注册功能.
python3 tests/support/cloud_service.py --port 8080 >"$ports/service.out" 2>&1 &
service=$!

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/kvttools" ]; then
  # The window's own settings for the demo: the simulated board's port (COM n is port index
  # n - 1), 9600 baud, in the sections and keys the tool reads.
  settings=$ports/Comfig.ini
  printf '[Communication]\r\nCommPort=\r\n[SerilSet]\r\nCommPortNum=%d\r\nBaudRate=9600\r\nParityBit=0\r\nDataBit=8\r\nStopBit=0\r\n' \
    "$((com - 1))" >"$settings"
  echo "Starting kvttools on COM$com, monitoring at once. Closing the window ends the demo."
  # In the background and waited for, so that a TERM or HUP to the demo ends the window too.
  "$build/kvttools" --settings "$settings" --start "$@" &
  app=$!
  wait "$app"
else
  echo "No display (or no kvttools): reading the board once a second instead; Ctrl+C ends."
  "$build/kvtt" monitor --port "COM$com"
fi
