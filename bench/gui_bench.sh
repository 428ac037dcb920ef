#!/usr/bin/env bash
# The desktop tool while it monitors a simulated pack paced as a real line: its processor time
# (all its threads, from /proc/PID/stat) and resident memory over a monitoring period, and the
# time from its start to its window being shown. Runs on a virtual display of its own when none
# is given. Target: at most 0.3 % of a core.
# Usage: bench/gui_bench.sh [build-dir] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
com=9

bench_name=gui-bench
source "$(dirname "$0")/desktop_setup.sh" 1280x800x24

start_ms=$(date +%s%3N)
KVTT_BENCH=1 "$build/kvttools" --settings "$work/Comfig.ini" --start 2>"$work/app.err" &
app=$!
pids=("$app" "${pids[@]}")
for _ in $(seq 100); do grep -q "window exposed" "$work/app.err" && break; sleep 0.05; done
shown_ms=$(sed -n 's/.*window exposed at \([0-9]*\) ms.*/\1/p' "$work/app.err" | head -n1)
if [ -z "$shown_ms" ]; then
  echo "gui_bench: the window was not shown" >&2
  cat "$work/app.err" >&2
  exit 1
fi

readings() { grep -c "kvttools: reading" "$work/app.err" || true; }
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
sleep 3 # let the first cycles run
t0=$(ticks); w0=$(date +%s%N); r0=$(readings)
sleep "$seconds"
t1=$(ticks); w1=$(date +%s%N); r1=$(readings)
first_ms=$(sed -n 's/.*reading 1 shown at \([0-9]*\) ms.*/\1/p' "$work/app.err" | head -n1)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app/status")

awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" -v rss="$rss_kb" -v hwm="$hwm_kb" \
    -v start="$start_ms" -v shown="$shown_ms" -v s="$seconds" -v r=$((r1 - r0)) -v first="${first_ms:-0}" 'BEGIN {
  wall = (w1 - w0) / 1e9
  cpu = (t1 - t0) / hz
  printf "kvttools monitoring a simulated 13-cell pack (paced as a real line) once a second, %d s\n", s
  printf "  CPU:      %.3f %% of one core (target <= 0.3 %%), %.2f ms a reading\n", 100 * cpu / wall, 1000 * cpu / (r > 0 ? r : 1)
  printf "  memory:   %.1f MB resident, peak %.1f MB (target <= 80 MB)\n", rss / 1024, hwm / 1024
  printf "  readings: %d shown in the period\n", r
  printf "  start-up: %d ms from start to the window shown (target <= 500 ms)\n", shown - start
  if (first > 0) printf "            %d ms from start to the first reading shown\n", first - start
}'
echo "  (load average now: $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; the processor time of one period has a resolution of 1/$hz s)"
if [ $((r1 - r0)) -eq 0 ]; then
  echo "gui_bench: no reading was shown during the period; the figures do not describe monitoring" >&2
  exit 1
fi
