#!/usr/bin/env bash
# One monitoring cycle (`kvtt status`) at 9600 baud against kvtt-sim in wire-speed mode,
# as a ratio to its floor: the wire time of the three exchanges (10 bits a byte) plus the
# cycle's 160 ms of pauses. Also the process's CPU time against its wall time.
# Usage: bench/status_bench.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
cells=13 sensors=3 hw="KVT-BMS-13S-V2.1"
baud=9600

"$build/kvtt-sim" --wire-speed --cells $cells --sensors $sensors --hardware-version "$hw" > /tmp/kvtt-bench-sim.$$ 2>/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f /tmp/kvtt-bench-sim.$$' EXIT
for _ in $(seq 50); do [ -s /tmp/kvtt-bench-sim.$$ ] && break; sleep 0.1; done
device=$(head -n1 /tmp/kvtt-bench-sim.$$)

# Requests: 3 x 7 bytes. Replies: 7 + data bytes each.
bytes=$(( 3 * 7 + (7 + 23 + 2 * sensors) + (7 + 2 * cells) + (7 + ${#hw}) ))
floor_ms=$(awk -v b=$bytes -v baud=$baud 'BEGIN { printf "%.1f", b * 10 * 1000 / baud + 160 }')

"$build/kvtt" status --device "$device" --baud $baud > /dev/null # warm-up
TIMEFORMAT='%R %U %S'
total_wall=0 total_cpu=0 best=999
for _ in $(seq "$runs"); do
  t=$( { time "$build/kvtt" status --device "$device" --baud $baud > /dev/null; } 2>&1 )
  read -r wall user sys <<< "$t"
  total_wall=$(awk -v a=$total_wall -v b=$wall 'BEGIN { print a + b }')
  total_cpu=$(awk -v a=$total_cpu -v u=$user -v s=$sys 'BEGIN { print a + u + s }')
  best=$(awk -v a=$best -v b=$wall 'BEGIN { print (b < a ? b : a) }')
done
awk -v w=$total_wall -v c=$total_cpu -v n=$runs -v f=$floor_ms -v best=$best -v bytes=$bytes 'BEGIN {
  mean = w / n * 1000
  printf "kvtt status, 9600 baud, wire-speed simulator, %d runs\n", n
  printf "  floor: %.1f ms (%d bytes on the wire + 160 ms of pauses)\n", f, bytes
  printf "  mean:  %.1f ms  ratio %.3f (target <= 1.05)\n", mean, mean / f
  printf "  best:  %.1f ms  ratio %.3f\n", best * 1000, best * 1000 / f
  printf "  CPU:   %.1f %% of wall time (target <= 10 %%)\n", 100 * c / w
}'
