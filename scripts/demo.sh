#!/usr/bin/env bash
# Installs what is missing, builds, starts a simulated board on COM1 of the tool's port
# folder and shows it live. Ends (and stops the board) on Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
com=${KVTT_DEMO_COM:-1}
build/kvtt-sim --com "$com" --cells 13 --sensors 4 >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
sleep 0.5
echo "Simulated board published as COM$com. Reading it once a second; Ctrl+C ends."
build/kvtt monitor --port "COM$com"
