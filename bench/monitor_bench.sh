#!/usr/bin/env bash
# What one pack costs while `kvtt monitor --port COMn` watches it once a second, at 9600 baud
# against kvtt-sim paced as a real line: the processor time of each cycle (the exchanges, the
# port's open and close, the line printed, the wait for the next second), taken from the
# kernel's account of the process at each line it prints, so the program's start is not in
# it. Target: at most 1 ms a cycle. Processor time depends on the machine and its load; beside
# it, figures that do not: the times the process slept a cycle (voluntary context switches),
# and with strace and valgrind at hand, the system calls and the instructions a cycle (from
# runs of 2 and 12 cycles, their difference over 10).
# Usage: bench/monitor_bench.sh [BUILD_DIR] [CYCLES]
set -euo pipefail
build=${1:-build}
cycles=${2:-30}
exec python3 - "$build" "$cycles" "$(dirname "$0")" <<'PY'
import collections, os, re, shutil, statistics, subprocess, sys, tempfile
sys.path.insert(0, sys.argv[3])
from timing import Simulator, load_note

build, cycles = sys.argv[1], int(sys.argv[2])
com = 7
ports = tempfile.mkdtemp(prefix="kvtt-monitor-bench.")
env = dict(os.environ, KVTT_PORT_DIR=ports)
os.environ["KVTT_PORT_DIR"] = ports  # the simulator publishes itself there


def task_figures(pid):
    """On-CPU nanoseconds and voluntary context switches of the (single-threaded) process."""
    with open(f"/proc/{pid}/schedstat") as f:
        cpu_ns = int(f.read().split()[0])
    with open(f"/proc/{pid}/status") as f:
        switches = int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M).group(1))
    return cpu_ns, switches


def monitor(count, interval=1000, wrap=()):
    return [*wrap, f"{build}/kvtt", "monitor", "--port", f"COM{com}", "--interval", str(interval),
            "--count", str(count)]


print(f"kvtt monitor --port COM{com}, 13 cells, 3 sensors, 9600 baud, once a second, wire-speed simulator")
print(f"  ({load_note()} at the start)")
with Simulator(build, "--com", str(com), "--cells", "13", "--sensors", "3"):
    skip = 2  # the first cycles still page the program in
    p = subprocess.Popen(monitor(cycles + skip + 1), stdout=subprocess.PIPE, text=True, env=env)
    samples = []
    for line in p.stdout:
        if not line.startswith("#"):
            continue
        samples.append(task_figures(p.pid))
    p.wait()
    samples = samples[skip:-1]  # from line to line: one whole cycle and its wait each
    cpu = [(b[0] - a[0]) / 1e6 for a, b in zip(samples, samples[1:])]
    sleeps = [b[1] - a[1] for a, b in zip(samples, samples[1:])]
    if len(cpu) < 3:
        sys.exit("monitor_bench: too few cycles were printed")
    print(f"  processor time a cycle:  min {min(cpu):.3f} ms  median {statistics.median(cpu):.3f} ms"
          f"  max {max(cpu):.3f} ms  over {len(cpu)} cycles  (target <= 1 ms)")
    print(f"    = {100 * statistics.median(cpu) / 1000:.3f} % of a core at one cycle a second")
    print(f"  sleeps a cycle:          median {statistics.median(sleeps):.0f}")

    def per_cycle(counts2, counts12):
        return {k: (counts12.get(k, 0) - counts2.get(k, 0)) / 10 for k in set(counts2) | set(counts12)}

    if shutil.which("strace"):
        def syscalls(count):
            out = os.path.join(ports, f"strace.{count}")
            subprocess.run(monitor(count, 300, ("strace", "-f", "-c", "-o", out)), env=env,
                           stdout=subprocess.DEVNULL, check=True)
            counts = collections.Counter()
            for line in open(out):
                m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)$", line)
                if m and m.group(2) != "total":
                    counts[m.group(2)] = int(m.group(1))
            return counts
        calls = per_cycle(syscalls(2), syscalls(12))
        top = sorted(((n, k) for k, n in calls.items() if n > 0), reverse=True)
        print(f"  system calls a cycle:    {sum(n for n, _ in top):.1f}: "
              + ", ".join(f"{n:g} {k}" for n, k in top[:10]))
    if shutil.which("valgrind"):
        def instructions(count):
            r = subprocess.run(monitor(count, 300, ("valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null")),
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
            return {"Ir": int(re.search(r"refs:\s+([\d,]+)", r.stderr).group(1).replace(",", ""))}
        ir = per_cycle(instructions(2), instructions(12))["Ir"]
        print(f"  instructions a cycle:    {ir / 1000:.0f} thousand (user space, callgrind)")
print(f"  ({load_note()} at the end)")
shutil.rmtree(ports, ignore_errors=True)
PY
