#!/usr/bin/env bash
# Full parameter read and write at 9600 baud against kvtt-sim in wire-speed mode, as ratios
# to their floors: the wire time of every request and reply at 10 bits a byte, plus the
# fixed pauses (10 ms after each write, 500 ms after leaving setup mode).
# Usage: bench/params_bench.sh BUILD_DIR [RUNS]   (builds nothing itself)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
kvtt="$build/kvtt"
sim="$build/kvtt-sim"
[[ -x $kvtt && -x $sim ]] || { echo "need $kvtt and $sim (build them first)" >&2; exit 2; }

work=$(mktemp -d)
sim_pid=
cleanup() { [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$sim" --wire-speed >"$work/device" 2>/dev/null &
sim_pid=$!
for _ in $(seq 50); do [[ -s $work/device ]] && break; sleep 0.1; done
device=$(head -1 "$work/device")
[[ -n $device ]] || { echo "kvtt-sim did not start" >&2; exit 1; }

"$kvtt" params read -d "$device" -b 9600 -o "$work/board.fig" --json >"$work/board.json" 2>/dev/null

now() { date +%s%N; }
read_ns=()
write_ns=()
for _ in $(seq "$runs"); do
    t0=$(now); "$kvtt" params read -d "$device" -b 9600 >/dev/null; t1=$(now)
    "$kvtt" params write "$work/board.fig" -d "$device" -b 9600 >/dev/null; t2=$(now)
    read_ns+=($((t1 - t0)))
    write_ns+=($((t2 - t1)))
done

python3 - "$work/board.json" "${read_ns[*]}" "${write_ns[*]}" <<'PY'
import json, statistics, sys
board = json.load(open(sys.argv[1]))
reads = [int(x) / 1e6 for x in sys.argv[2].split()]
writes = [int(x) / 1e6 for x in sys.argv[3].split()]
texts = [len(board[k].encode("gbk")) for k in ("ManufacturerName", "DeviceName", "BarCode")]
byte_ms = 10 * 1000 / 9600

# Read: setup entry (9 + 7), 48 word reads (7 + 9), 3 text blocks (7 + 7 + 1 + L),
# the counters (7 + 7 + 22), setup exit (9 + 7); no pauses.
read_bytes = 16 + 48 * 16 + sum(7 + 8 + L for L in texts) + (7 + 29) + 16
read_floor = read_bytes * byte_ms
# Write: setup entry (9 + 7), 48 word writes (9 + 7), 3 text blocks (8 + L + 7), setup exit
# (9 + 7); 10 ms after the entry and after each of the 51 writes, 500 ms after the exit.
write_bytes = 16 + 48 * 16 + sum(15 + L for L in texts) + 16
write_pauses = 52 * 10 + 500
write_floor = write_bytes * byte_ms + write_pauses

def line(name, samples, floor, detail):
    med = statistics.median(samples)
    print(f"{name:6s} floor {floor:7.1f} ms ({detail})  median {med:7.1f} ms  "
          f"min {min(samples):7.1f}  max {max(samples):7.1f}  ratio {med / floor:.3f}")

print(f"kvtt params at 9600 baud, {len(reads)} runs each, texts of {texts} bytes")
line("read", reads, read_floor, f"{read_bytes} bytes on the wire")
line("write", writes, write_floor, f"{write_bytes} bytes + {write_pauses} ms of pauses")
PY
