#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a fresh Wine prefix under the Windows build
# folder: the core tests (with simulated boards mapped as COM5 and COM6 of the prefix for the serial
# port's own tests), then kvtt.exe end to end against the simulator on Wine's serial stack,
# compared with what the Linux kvtt gets. With the desktop application built (Qt for Windows):
# the window tests offscreen, each simulated board a COM port of the prefix, and one end-to-end
# run of kvttools.exe on a virtual display (tests/windows/desktop-e2e.sh), whose screenshot is
# kept in build-windows/test-output/. Needs the Linux build (kvtt, kvtt-sim, integration_tests)
# and the Windows build (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KVTT_BUILD_DIR:-build}
wbuild=${KVTT_WINDOWS_BUILD_DIR:-build-windows}

for need in "$build/kvtt-sim" "$build/tests/integration_tests" "$wbuild/kvtt.exe" "$wbuild/tests/core_tests.exe"; do
  if [ ! -x "$need" ]; then
    echo "test-windows: $need is missing (scripts/build.sh, scripts/build-windows.sh)" >&2
    exit 1
  fi
done
if ! command -v wine >/dev/null 2>&1; then
  echo "test-windows: wine is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

export WINEPREFIX=$PWD/$wbuild/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
rm -rf "$WINEPREFIX"

sim=
out=$(mktemp "${TMPDIR:-/tmp}/kvtt-windows-sim.XXXXXX")
stopSims() {
  for pid in $sim; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  sim=
}
cleanup() {
  stopSims
  wineserver -k >/dev/null 2>&1 || true
  rm -f "$out" "$out.pieces"
}
trap cleanup EXIT

started=$(date +%s)
# The prefix is made before anything runs; one server stays for every Wine program of the run.
# Wine's own services start with the first program and outlive it: they are started here,
# away from the output of the tests (whose readers would otherwise wait for them).
wine wineboot --init >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
wine wineboot >/dev/null 2>&1
# Qt draws its default UI font as Tahoma; without it in the prefix Wine falls back to a serif.
if [ -d /usr/share/wine/fonts ]; then
  cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
# The window tests run off screen, where Qt takes its fonts from one folder: the fonts the Linux
# window tests get from fontconfig (sans, bold, monospace, Chinese), so that both measure the
# same texts. Qt picks only *.ttf and *.otf files there; a collection (.ttc) is a TrueType file
# to FreeType and gets that name.
fonts=$WINEPREFIX/drive_c/kvtt-test-fonts
mkdir -p "$fonts"
if command -v fc-match >/dev/null 2>&1; then
  for pattern in sans sans:bold monospace sans:lang=zh-cn sans:lang=zh-tw; do
    file=$(fc-match -f '%{file}' "$pattern")
    [ -f "$file" ] || continue
    name=$(basename "$file")
    case $name in *.ttc) name=${name%.ttc}.ttf ;; esac
    cp -f "$file" "$fonts/$name"
  done
fi
export KVTT_TEST_FONT_DIR=C:/kvtt-test-fonts
# The prefix's own serial ports (Wine maps the build machine's /dev/ttyS*, /dev/ttyUSB*) are
# taken away: the tests' ports are the simulated boards alone.
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*
wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /va /f >/dev/null 2>&1 || true
echo "Wine prefix ready in $(( $(date +%s) - started )) s: $WINEPREFIX"

echo "== Windows core tests under Wine =="
# Two boards for the serial port's own tests: COM5, and COM6 answering in pieces.
"$build/kvtt-sim" --link "$WINEPREFIX/dosdevices/com5" >"$out" 2>/dev/null &
sim=$!
"$build/kvtt-sim" --link "$WINEPREFIX/dosdevices/com6" --pieces 5 >"$out.pieces" 2>/dev/null &
sim="$sim $!"
for _ in $(seq 50); do [ -s "$out" ] && [ -s "$out.pieces" ] && break; sleep 0.1; done
# Announced in the system's serial-port map, as an adapter's driver announces its port.
for com in 5 6; do
  wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\KvttSim$com" /t REG_SZ /d "COM$com" /f >/dev/null 2>&1 || true
done
if [ ! -s "$out" ] || [ ! -s "$out.pieces" ]; then
  echo "test-windows: the simulated boards did not start" >&2
  exit 1
fi
KVTT_TEST_COM=5 KVTT_TEST_PIECES_COM=6 ctest --test-dir "$wbuild" -E '^gui_tests$' --output-on-failure --timeout 600
stopSims

echo "== kvtt.exe under Wine against the simulator, compared with kvtt =="
KVTT_WINDOWS_KVTT=$PWD/$wbuild/kvtt.exe ctest --test-dir "$build" -R 'Windows(Kvtt|Flash)' --output-on-failure --timeout 600

if [ -x "$wbuild/tests/gui_tests.exe" ] && [ -x "$wbuild/kvttools.exe" ]; then
  echo "== window tests under Wine (offscreen), the simulated boards on COM ports of the prefix =="
  KVTT_SIM=$PWD/$build/kvtt-sim QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$wbuild" -R '^gui_tests$' --output-on-failure --timeout 1200
  echo "== kvttools.exe under Wine on a virtual display: English, Start, readings shown =="
  tests/windows/desktop-e2e.sh "$build" "$wbuild" "$wbuild/test-output"
else
  echo "== window tests and kvttools.exe under Wine: SKIPPED (no kvttools.exe: Qt for Windows is not built) =="
fi
echo "Windows tests took $(( $(date +%s) - started )) s"
