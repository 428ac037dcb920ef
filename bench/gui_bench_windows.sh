#!/usr/bin/env bash
# kvttools.exe under Wine while it monitors a simulated pack on COM9 of a Wine prefix of its own:
# the time from its start to its window shown (first start in the prefix, then a second start
# as every later one), its CPU use over a monitoring period (the program's process and Wine's
# server together) and its resident memory. Runs on a virtual display of its own when none is
# given.
# Usage: bench/gui_bench_windows.sh [build-dir] [windows-build-dir] [seconds]
set -euo pipefail
build=${1:-build}
wbuild=${2:-build-windows}
seconds=${3:-60}
com=9
for need in "$build/kvtt-sim" "$wbuild/kvttools.exe"; do
  [ -f "$need" ] || { echo "gui_bench_windows: $need is missing (scripts/build.sh, scripts/build-windows.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvtt-gui-bench-windows.XXXXXX")
pids=()
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi
wine wineboot --init >/dev/null 2>&1
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -p >/dev/null 2>&1 || true
"$build/kvtt-sim" --link "$WINEPREFIX/dosdevices/com$com" --cells 13 --sensors 4 >"$work/sim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
mkdir "$work/app"
cp "$wbuild/kvttools.exe" "$work/app/"
printf '[SerilSet]\r\nCommPortNum=%d\r\nBaudRate=9600\r\n' $((com - 1)) >"$work/app/Comfig.ini"

# Starts the program monitoring; sets $app and $took, the milliseconds from its start to its
# window shown (no command substitution: its subshell would run the clean-up).
start_app() {
  local start
  start=$(date +%s%3N)
  KVTT_BENCH=1 wine "$work/app/kvttools.exe" --start 2>"$work/app.err" &
  app=$!
  for _ in $(seq 600); do grep -q "window exposed" "$work/app.err" && break; sleep 0.05; done
  local shown
  shown=$(sed -n 's/.*window exposed at \([0-9]*\) ms.*/\1/p' "$work/app.err" | head -n1)
  [ -n "$shown" ] || { echo "gui_bench_windows: the window was not shown" >&2; cat "$work/app.err" >&2; exit 1; }
  took=$((shown - start))
}
start_app
first=$took
kill "$app"; wait "$app" 2>/dev/null || true
start_app
second=$took
pids=("$app" "${pids[@]}")

server=$(pgrep -n -x wineserver || pgrep -n wineserver)
readings() { grep -c "kvttools: reading" "$work/app.err" || true; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
sleep 3 # let the first cycles run
a0=$(ticks "$app"); s0=$(ticks "$server"); w0=$(date +%s%N); r0=$(readings)
sleep "$seconds"
a1=$(ticks "$app"); s1=$(ticks "$server"); w1=$(date +%s%N); r1=$(readings)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")

awk -v a0="$a0" -v a1="$a1" -v s0="$s0" -v s1="$s1" -v w0="$w0" -v w1="$w1" -v hz="$hz" -v rss="$rss_kb" \
    -v first="$first" -v second="$second" -v s="$seconds" -v r=$((r1 - r0)) 'BEGIN {
  wall = (w1 - w0) / 1e9
  printf "kvttools.exe under Wine monitoring a simulated 13-cell pack on COM9 once a second, %d s\n", s
  printf "  CPU:      %.2f %% of one core (program %.2f %%, Wine server %.2f %%)\n",
         100 * (a1 - a0 + s1 - s0) / hz / wall, 100 * (a1 - a0) / hz / wall, 100 * (s1 - s0) / hz / wall
  printf "  memory:   %.1f MB resident (the program process)\n", rss / 1024
  printf "  readings: %d shown in the period\n", r
  printf "  start-up: %d ms to the window shown at the first start in the prefix, %d ms at the next\n", first, second
}'
if [ $((r1 - r0)) -eq 0 ]; then
  echo "gui_bench_windows: no reading was shown during the period; the figures do not describe monitoring" >&2
  exit 1
fi
