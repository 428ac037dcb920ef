#!/usr/bin/env bash
# kvttools.exe under Wine on a virtual display, used as a technician uses it: a simulated board
# on COM7 of the Wine prefix and the portable program's settings file beside it naming COM7.
# English is chosen with its access key (Alt+E), then monitoring is started with Start's
# (Alt+S). Passes when the board received the status requests (registers 0x03 and 0x04) and
# the window shows the pack's voltage as the Linux kvtt reads it from the same board. The
# screenshot of the window is kept as OUT/desktop-e2e.png; the window is then switched to
# Traditional and Simplified Chinese from the keyboard (the arrow keys among the language
# buttons) for OUT/desktop-zh-TW.png and OUT/desktop-zh-CN.png; the communication settings
# dialog, opened before Start (Alt+C, closed with its Cancel, Alt+C), is kept as
# OUT/commport-en.png.
#
#   tests/windows/desktop-e2e.sh LINUX-BUILD WINDOWS-BUILD OUT
# WINEPREFIX must name a prepared prefix (scripts/test-windows.sh makes one).
set -euo pipefail
build=$1
wbuild=$2
out=$3
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix}"
if [ -z "${KVTT_E2E_DISPLAY:-}" ]; then
  # A virtual display of its own, large enough for the window.
  exec env KVTT_E2E_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

fail() { echo "desktop-e2e: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtt-desktop-e2e.XXXXXX")
mkdir -p "$out"
sim=
app=
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$sim" ] || { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT
com=7

# The board: every reading the same (--still), so that what the window shows can be compared.
"$build/kvtt-sim" --still --cells 13 --sensors 4 --link "$WINEPREFIX/dosdevices/com$com" \
  --request-log "$work/requests.log" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device=$(head -n 1 "$work/sim.out")
[ -n "$device" ] || fail "the simulated board did not start: $(cat "$work/sim.err")"
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\KvttSim$com" /t REG_SZ /d "COM$com" /f >/dev/null 2>&1 || true
expected=$("$build/kvtt" status --device "$device" --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["totalVoltage"] / 100)')
: >"$work/requests.log"

# The portable program: its settings beside it.
mkdir "$work/app"
cp "$wbuild/kvttools.exe" "$work/app/"
printf '[SerilSet]\r\nCommPortNum=%d\r\nBaudRate=9600\r\nParityBit=0\r\nDataBit=8\r\nStopBit=0\r\n' $((com - 1)) \
  >"$work/app/Comfig.ini"
started=$(date +%s%3N)
KVTT_BENCH=1 WINEDEBUG=-all wine "$work/app/kvttools.exe" 2>"$work/app.err" &
app=$!

window=$(timeout 120 xdotool search --sync --onlyvisible --name 'KVTTools' | head -n 1) \
  || fail "no window appeared within 120 s: $(tail -n 5 "$work/app.err")"
shown=$(( $(date +%s%3N) - started ))
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1
shot() { import -window root "$out/$1" 2>/dev/null || true; }
xdotool key --clearmodifiers alt+e
sleep 1
# The communication settings (Alt+C) list COM7; closed again with their Cancel (Alt+C).
xdotool key --clearmodifiers alt+c
sleep 3
shot commport-en.png
xdotool key --clearmodifiers alt+c
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+s
for _ in $(seq 150); do grep -q 'reading 2 shown' "$work/app.err" && break; sleep 0.1; done
shot desktop-e2e.png
# The language buttons from the keyboard: English takes the focus, Left moves to the one before.
xdotool key --clearmodifiers alt+e
sleep 0.5
xdotool key Left
sleep 2
shot desktop-zh-TW.png
xdotool key Left
sleep 2
shot desktop-zh-CN.png

grep -q 'reading 2 shown' "$work/app.err" || fail "no reading was shown after Start: $(tail -n 5 "$work/app.err")"
grep -qx 'read 0x03' "$work/requests.log" || fail "the board was never asked for its basic information (0x03)"
grep -qx 'read 0x04' "$work/requests.log" || fail "the board was never asked for its cell voltages (0x04)"
voltage=$(sed -n 's/.*reading 2 shown at [0-9]* ms: voltage \([^,]*\),.*/\1/p' "$work/app.err" | head -n 1)
python3 - "$voltage" "$expected" <<'PY' || fail "the window shows the pack voltage '$voltage', the board has $expected V"
import sys
shown, expected = sys.argv[1], float(sys.argv[2])
digits = "".join(c for c in shown if c.isdigit() or c in ".-")
sys.exit(0 if digits and abs(float(digits) - expected) < 0.005 else 1)
PY
echo "desktop-e2e: window in $shown ms; English by Alt+E, Start by Alt+S; $(grep -c 'read 0x03' "$work/requests.log") status reads; voltage shown $voltage (board: $expected V); screenshot $out/desktop-e2e.png"
