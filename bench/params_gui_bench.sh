#!/usr/bin/env bash
# The parameter page at 9600 baud against kvtt-sim in wire-speed mode: from pressing "Read" to
# the values shown, and from the write dialog's start to "OK", as ratios to the same floors as
# params_bench.sh (the wire time of every request and reply at 10 bits a byte, plus the fixed
# pauses). The write is timed without and with the read-back check; the check's floor adds a
# full read. Target: read and write each within 1.05 of the floor. Each run also times
# `kvtt params read` and `write` on the same board, so that a busy machine shows in both.
# Usage: bench/params_gui_bench.sh BUILD_DIR [RUNS]   (builds nothing itself)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
kvtt="$build/kvtt"
sim="$build/kvtt-sim"
driver="$build/bench/params_gui_bench"
[[ -x $kvtt && -x $sim && -x $driver ]] || { echo "need $kvtt, $sim and $driver (build them first)" >&2; exit 2; }

work=$(mktemp -d)
sim_pid=
cleanup() { [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$sim" --wire-speed >"$work/device" 2>/dev/null &
sim_pid=$!
for _ in $(seq 50); do [[ -s $work/device ]] && break; sleep 0.1; done
device=$(head -1 "$work/device")
[[ -n $device ]] || { echo "kvtt-sim did not start" >&2; exit 1; }

"$kvtt" params read -d "$device" -b 9600 --json -o "$work/board.fig" >"$work/board.json" 2>/dev/null
now() { date +%s%N; }
: >"$work/times"
for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$driver" "$device" 9600 1 >>"$work/times" 2>"$work/driver.err" || {
        cat "$work/driver.err" >&2; exit 1; }
    t0=$(now); "$kvtt" params read -d "$device" -b 9600 >/dev/null; t1=$(now)
    "$kvtt" params write "$work/board.fig" -d "$device" -b 9600 >/dev/null; t2=$(now)
    echo "kvtt-read $(( (t1 - t0) / 1000 ))e-3" >>"$work/times"
    echo "kvtt-write $(( (t2 - t1) / 1000 ))e-3" >>"$work/times"
done

python3 - "$work/board.json" "$work/times" <<'PY'
import json, statistics, sys
board = json.load(open(sys.argv[1]))
samples = {}
for line in open(sys.argv[2]):
    name, ms = line.split()
    samples.setdefault(name, []).append(float(ms))
texts = [len(board[k].encode("gbk")) for k in ("ManufacturerName", "DeviceName", "BarCode")]
byte_ms = 10 * 1000 / 9600
read_bytes = 16 + 48 * 16 + sum(7 + 8 + L for L in texts) + (7 + 29) + 16
read_floor = read_bytes * byte_ms
write_bytes = 16 + 48 * 16 + sum(15 + L for L in texts) + 16
write_pauses = 52 * 10 + 500
write_floor = write_bytes * byte_ms + write_pauses

def line(name, floor, detail):
    s = samples[name]
    med = statistics.median(s)
    print(f"{name:13s} floor {floor:7.1f} ms ({detail})  median {med:7.1f} ms  "
          f"min {min(s):7.1f}  max {max(s):7.1f}  ratio {med / floor:.3f}")

print(f"parameter page at 9600 baud, {len(samples['read'])} runs each, texts of {texts} bytes")
line("read", read_floor, f"{read_bytes} bytes on the wire")
line("core-read", read_floor, "the sequence alone, no window")
line("write", write_floor, f"{write_bytes} bytes + {write_pauses} ms of pauses")
line("write+verify", write_floor + read_floor, "the write and a full read")
line("kvtt-read", read_floor, "the same board, kvtt params read")
line("kvtt-write", write_floor, "the same board, kvtt params write")
PY
