#!/usr/bin/env bash
# One monitoring cycle as a user runs it (`kvtt status`, process start included) at 9600 baud
# against kvtt-sim paced as a real line, beside its floor: the wire time of the three exchanges
# (10 bits a byte) plus the cycle's 160 ms of pauses (100 ms after the port opens, 30 ms after
# each of the first two replies). Minimum and median over the runs; the process's start (exec,
# loading, set-up until main) and end (after main) apart from its work; processor time a run.
# Target: the median within 1.01 of the floor.
# Usage: bench/status_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
exec python3 - "$build" "$runs" "$(dirname "$0")" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from timing import Simulator, byte_ms, figure, load_note, runs

build, count = sys.argv[1], int(sys.argv[2])
cells, sensors, hw, baud = 13, 3, "KVT-BMS-13S-V2.1", 9600
# Requests: 3 x 7 bytes. Replies: 7 + their data (basic information 23 + 2 a sensor,
# cell voltages 2 a cell, the hardware version text).
wire_bytes = 3 * 7 + (7 + 23 + 2 * sensors) + (7 + 2 * cells) + (7 + len(hw))
floor = wire_bytes * byte_ms(baud) + 160
print(f"kvtt status, {cells} cells, {sensors} sensors, {baud} baud, wire-speed simulator, {count} runs")
print(f"  ({load_note()} at the start)")
with Simulator(build, "--cells", str(cells), "--sensors", str(sensors), "--hardware-version", hw) as sim:
    argv = [f"{build}/kvtt", "status", "--device", sim.device, "--baud", str(baud)]
    runs(argv, 1)  # warm-up: the program's pages in memory
    samples = runs(argv, count)
print(f"  floor:         {floor:6.1f} ms ({wire_bytes} bytes on the wire + 160 ms of pauses)")
print(figure("as run", [r.wall for r in samples], floor, target="target: median <= 1.01"))
print(figure("its work", [r.work for r in samples], floor))
print(figure("start", [r.start for r in samples]) + "   (exec and loading, until main)")
print(figure("end", [r.end for r in samples]) + "   (after main, until the shell sees it end)")
print(figure("CPU time", [r.cpu for r in samples]))
print(f"  ({load_note()} at the end)")
PY
