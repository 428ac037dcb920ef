#!/usr/bin/env bash
# Firmware download benchmark: a 240-block AVR image into kvtt-sim in wire-speed mode, boot
# loader at 38400 baud, against its floor: the fixed pauses, with every frame crossing the wire
# (10 bits a byte) during the pause that follows it, plus each status query and its reply.
# Usage: bench/flash_bench.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
kvtt=$build/kvtt
sim=$build/kvtt-sim
normal=9600
boot=38400
blocks=240

work=$(mktemp -d)
simpid=
cleanup() {
    if [ -n "$simpid" ]; then kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

head -c $((blocks * 128)) /dev/urandom > "$work/image.bin"
objcopy -I binary -O ihex "$work/image.bin" "$work/image.hex"

"$sim" --wire-speed --image-out "$work/flashed.bin" > "$work/sim.out" 2> "$work/sim.err" &
simpid=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device=$(head -n 1 "$work/sim.out")
[ -n "$device" ] || { echo "kvtt-sim did not start" >&2; exit 1; }

TIMEFORMAT='%R %U %S'
status=0
{ time "$kvtt" flash "$work/image.hex" --chip avr --boot-baud $boot --baud $normal --device "$device" \
      > "$work/flash.out" 2> "$work/flash.err" ; } 2> "$work/time.txt" || status=$?
if [ "$status" -ne 0 ]; then
    echo "kvtt flash failed (exit $status):" >&2
    cat "$work/flash.out" "$work/flash.err" >&2
    exit 1
fi
read -r real user sys < "$work/time.txt"
kill "$simpid"; wait "$simpid" 2>/dev/null || true; simpid=
cmp -s "$work/image.bin" "$work/flashed.bin" || { echo "flashed image differs from the file" >&2; exit 1; }

awk -v real="$real" -v user="$user" -v sys="$sys" -v normal=$normal -v boot=$boot -v blocks=$blocks 'BEGIN {
    byte_normal = 10000 / normal; byte_boot = 10000 / boot   # ms a byte
    frame = 38; reply = 7
    # Handshake: line settle 50, two entry words (9-byte request, 7-byte reply) each followed
    # by 10, boot-rate settle 200, one status query and its reply.
    handshake = 50 + 2 * ((9 + 7) * byte_normal + 10) + 200 + (frame + reply) * byte_boot
    # A block: 120 ms of pauses (after the header, after each quarter, before the query). Each
    # frame crosses the wire during the pause that follows it, so only the query and its reply
    # add to the pauses.
    block = 120 + (frame + reply) * byte_boot
    finish = 2 * frame * byte_boot + 500
    floor = (handshake + blocks * block + finish) / 1000
    cpu = user + sys
    printf "blocks:     %d (AVR), boot loader at %d baud, application at %d baud\n", blocks, boot, normal
    printf "wall time:  %.2f s\n", real
    printf "floor:      %.2f s (pauses, with each frame on the wire during the pause after it)\n", floor
    printf "ratio:      %.3f (target <= 1.02)\n", real / floor
    printf "CPU time:   %.2f s   %.2f %% of wall time (target <= 5 %%)\n", cpu, 100 * cpu / real
}'
