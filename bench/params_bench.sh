#!/usr/bin/env bash
# A full parameter read and a full write as a user runs them (`kvtt params read`, `kvtt params
# write`, process start included) at 9600 baud against kvtt-sim paced as a real line, beside
# their floors: the wire time of every request and reply (10 bits a byte) plus the fixed pauses
# (10 ms after entering setup mode and after each write, 500 ms after leaving setup mode).
# Minimum and median over the runs; the process's start apart; processor time a run.
# Target: the medians within 1.01 of their floors.
# Usage: bench/params_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
exec python3 - "$build" "$runs" "$(dirname "$0")" <<'PY'
import json, os, sys, tempfile
sys.path.insert(0, sys.argv[3])
from timing import Simulator, byte_ms, figure, load_note, run, runs

build, count = sys.argv[1], int(sys.argv[2])
baud = 9600
work = tempfile.mkdtemp(prefix="kvtt-params-bench.")
print(f"kvtt params at {baud} baud, wire-speed simulator, {count} runs each")
print(f"  ({load_note()} at the start)")
with Simulator(build) as sim:
    line = ["--device", sim.device, "--baud", str(baud)]
    first = run([f"{build}/kvtt", "params", "read", *line, "--json", "-o", f"{work}/board.fig"])
    if first.exit_code != 0:
        sys.exit(f"kvtt params read failed:\n{first.out}{first.err}")
    board = json.loads(first.out)
    reads = runs([f"{build}/kvtt", "params", "read", *line], count)
    writes = runs([f"{build}/kvtt", "params", "write", f"{work}/board.fig", *line], count)
texts = [len(board[k].encode("gbk")) for k in ("ManufacturerName", "DeviceName", "BarCode")]
# Read: setup entry (9 + 7), 48 word reads (7 + 9), 3 text blocks (7 + 7 + 1 + L), the
# counters (7 + 7 + 22), setup exit (9 + 7); no pauses.
read_bytes = 16 + 48 * 16 + sum(7 + 8 + L for L in texts) + (7 + 29) + 16
read_floor = read_bytes * byte_ms(baud)
# Write: setup entry (9 + 7), 48 word writes (9 + 7), 3 text blocks (8 + L + 7), setup exit
# (9 + 7); 10 ms after the entry and after each of the 51 writes, 500 ms after the exit.
write_bytes = 16 + 48 * 16 + sum(15 + L for L in texts) + 16
write_pauses = 52 * 10 + 500
write_floor = write_bytes * byte_ms(baud) + write_pauses
print(f"read (texts of {texts} bytes):")
print(f"  floor:         {read_floor:6.1f} ms ({read_bytes} bytes on the wire)")
print(figure("as run", [r.wall for r in reads], read_floor, target="target: median <= 1.01"))
print(figure("start", [r.start for r in reads]))
print(figure("CPU time", [r.cpu for r in reads]))
print("write:")
print(f"  floor:         {write_floor:6.1f} ms ({write_bytes} bytes on the wire + {write_pauses} ms of pauses)")
print(figure("as run", [r.wall for r in writes], write_floor, target="target: median <= 1.01"))
print(figure("start", [r.start for r in writes]))
print(figure("CPU time", [r.cpu for r in writes]))
print(f"  ({load_note()} at the end)")
os.system(f"rm -rf {work}")
PY
