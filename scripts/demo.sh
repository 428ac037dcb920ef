#!/usr/bin/env bash
# Installs what is missing, builds, publishes a simulated board as COM1 in a port folder of
# its own, and starts the desktop tool on it: press CommPort, OK, Start to see the pack live.
# The board is stopped when the tool is closed. Without a display, the board is shown by the
# command line tool instead (Ctrl+C ends it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${KVTT_BUILD_DIR:-build}
com=${KVTT_DEMO_COM:-1}

# A port folder for this demo only, so that no link of the user's own ports is touched.
ports=$(mktemp -d "${TMPDIR:-/tmp}/kvtt-demo-ports.XXXXXX")
export KVTT_PORT_DIR=$ports
out=$ports/sim.out
"$build/kvtt-sim" --com "$com" --cells 13 --sensors 4 >"$out" 2>/dev/null &
sim=$!
# The test provisioning service at the tool's default address, for the factory tab's 网络注册功能.
python3 tests/support/cloud_service.py --port 8080 >"$ports/service.out" 2>&1 &
service=$!
trap 'kill $sim $service 2>/dev/null; wait $sim $service 2>/dev/null || true; rm -rf "$ports"' EXIT
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
if [ ! -s "$out" ]; then
  echo "demo: the simulated board did not start" >&2
  exit 1
fi
echo "Simulated board published as COM$com ($(head -n1 "$out"))."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/kvttools" ]; then
  echo "Starting kvttools: press CommPort, OK, then Start. Closing the window ends the demo."
  "$build/kvttools" "$@"
else
  echo "No display (or no kvttools): reading the board once a second instead; Ctrl+C ends."
  "$build/kvtt" monitor --port "COM$com"
fi
