"""What the benchmarks share: running a program as a user runs it and timing it.

A run is started with posix_spawn and waited for with wait4, so the wall time covers the whole
process (its start, its work, its end) and the processor time is the kernel's account of every
thread it had (user and system, to the microsecond). With KVTT_BENCH set, kvtt prints when its
own code starts and ends (steady clock, the same clock as time.monotonic_ns), which splits the
wall time into the process's start, its work and its end.
"""
import os
import re
import statistics
import sys
import tempfile
import time

BYTE_BITS = 10  # start bit, 8 data bits, stop bit


def byte_ms(baud):
    return BYTE_BITS * 1000.0 / baud


class Run:
    def __init__(self, wall, cpu, start=None, work=None, end=None, exit_code=0, out="", err=""):
        self.wall, self.cpu, self.start, self.work, self.end = wall, cpu, start, work, end
        self.exit_code, self.out, self.err = exit_code, out, err


def run(argv, env=None):
    """Runs argv once; its output is kept (a file each, read after the end)."""
    env = dict(os.environ if env is None else env)
    env["KVTT_BENCH"] = "1"
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        actions = [(os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)]
        t0 = time.monotonic_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        t1 = time.monotonic_ns()
        out.seek(0)
        err.seek(0)
        out_text = out.read().decode(errors="replace")
        err_text = err.read().decode(errors="replace")
    marks = dict(re.findall(r"kvtt: (main|done) at (\d+) ns", err_text))
    r = Run((t1 - t0) / 1e6, 1000.0 * (usage.ru_utime + usage.ru_stime),
            exit_code=os.waitstatus_to_exitcode(status), out=out_text, err=err_text)
    if "main" in marks and "done" in marks:
        main, done = int(marks["main"]), int(marks["done"])
        r.start, r.work, r.end = (main - t0) / 1e6, (done - main) / 1e6, (t1 - done) / 1e6
    return r


def runs(argv, count, env=None, check=True):
    result = []
    for _ in range(count):
        r = run(argv, env)
        if check and r.exit_code != 0:
            sys.exit(f"{' '.join(argv)} failed (exit {r.exit_code}):\n{r.out}{r.err}")
        result.append(r)
    return result


def low_median(values):
    values = sorted(values)
    return values[0], statistics.median(values)


def figure(name, values, floor=None, unit="ms", target=None):
    """One line: minimum and median (and their ratios to the floor)."""
    lo, med = low_median(values)
    text = f"  {name:<14s} min {lo:8.1f} {unit}  median {med:8.1f} {unit}"
    if floor:
        text += f"   x floor: min {lo / floor:.4f}  median {med / floor:.4f}"
    if target:
        text += f"  ({target})"
    return text


def load_note():
    with open("/proc/loadavg") as f:
        one, five = f.read().split()[:2]
    return f"load average {one} (1 min), {five} (5 min) on {os.cpu_count()} cores"


class Simulator:
    """kvtt-sim on a pseudo-terminal, paced as a real line; `device` is its line."""

    def __init__(self, build, *args):
        import subprocess
        self.process = subprocess.Popen([os.path.join(build, "kvtt-sim"), "--wire-speed", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            sys.exit("kvtt-sim did not start")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
