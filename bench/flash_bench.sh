#!/usr/bin/env bash
# Firmware download as a user runs it (`kvtt flash`, process start included): a 240-block image
# for each chip (AVR at 38400 baud, STM8 at 19200, the application at 9600) into kvtt-sim paced
# as a real line, beside its floor: the protocol's pauses, with every frame crossing the wire
# (10 bits a byte) during the pause that follows it, plus each status query and its reply.
# Minimum and median over the runs, the time lost a block, and the processor time.
# Target: the median within 1.005 of the floor.
# Usage: bench/flash_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-3}
exec python3 - "$build" "$runs" "$(dirname "$0")" <<'PY'
import os, statistics, subprocess, sys, tempfile
sys.path.insert(0, sys.argv[3])
from timing import Simulator, byte_ms, figure, load_note, runs

build, count = sys.argv[1], int(sys.argv[2])
blocks, normal, frame, reply = 240, 9600, 38, 7
work = tempfile.mkdtemp(prefix="kvtt-flash-bench.")
image = os.urandom(blocks * 128)
with open(f"{work}/image.bin", "wb") as f:
    f.write(image)
print(f"kvtt flash, {blocks} blocks, application at {normal} baud, wire-speed simulator, {count} runs each")
print(f"  ({load_note()} at the start)")
for chip, boot, start in (("avr", 38400, 0), ("stm8", 19200, 0x8800)):
    hexfile = f"{work}/image-{chip}.hex"
    subprocess.run(["objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", str(start),
                    f"{work}/image.bin", hexfile], check=True)
    # Handshake: 50 ms for the line, two entry words (9-byte request, 7-byte reply at the
    # application's rate) each followed by 10 ms, 200 ms at the boot rate, a status query and
    # its reply. A block: 120 ms of pauses (after the header, after each quarter, before the
    # query), each frame on the wire during the pause after it, then the query and its reply.
    # Finish: two frames, on the wire during the 500 ms that follow them.
    handshake = 50 + 2 * ((9 + 7) * byte_ms(normal) + 10) + 200 + (frame + reply) * byte_ms(boot)
    block = 120 + (frame + reply) * byte_ms(boot)
    floor = handshake + blocks * block + 500
    flashed = f"{work}/flashed-{chip}.bin"
    with Simulator(build, "--chip", chip, "--image-out", flashed) as sim:
        samples = runs([f"{build}/kvtt", "flash", hexfile, "--chip", chip, "--boot-baud", str(boot),
                        "--baud", str(normal), "--device", sim.device], count)
    with open(flashed, "rb") as f:
        if f.read(len(image)) != image:
            sys.exit(f"flash_bench: the {chip} board holds another image than the file")
    walls = sorted(r.wall for r in samples)
    print(f"{chip.upper()}, boot loader at {boot} baud:")
    print(f"  floor:         {floor / 1000:7.3f} s")
    print(figure("as run", walls, floor, target="target: median <= 1.005"))
    print(f"  lost a block:  min {(walls[0] - floor) / blocks:.2f} ms  median "
          f"{(statistics.median(walls) - floor) / blocks:.2f} ms (of {block:.1f} ms)")
    print(figure("start", [r.start for r in samples]))
    print(figure("CPU time", [r.cpu for r in samples]) + f"   ({100 * min(r.cpu for r in samples) / walls[0]:.2f} % of the wall time)")
print(f"  ({load_note()} at the end)")
subprocess.run(["rm", "-rf", work])
PY
