#!/usr/bin/env bash
# kvtt publish with 16 simulated packs at 9600 baud (kvtt-sim --wire-speed, paced as a real
# line) for 60 s, to a mosquitto of its own on 127.0.0.1: the publisher's CPU (its whole process,
# start included, against one core; target <= 2 %), its peak memory, and the time from a reading
# (the "time" in its state) to its message arriving at a subscriber of the broker, minimum and
# median beside the floor; also how evenly each pack is read (the time between its states).
# Usage: bench/publish_bench.sh [build-dir] [seconds] [packs] [interval-seconds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
packs=${3:-16}
interval=${4:-1}
cells=13 sensors=3 hw="KVT-BMS-13S-V2.1"
baud=9600

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  [ "$(id -u)" -eq 0 ] && echo "user root"
  echo "listener $port 127.0.0.1"
  echo "allow_anonymous true"
  echo "log_dest none"
} > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

pack_args=()
for i in $(seq "$packs"); do
  "$build/kvtt-sim" --wire-speed --cells $cells --sensors $sensors --hardware-version "$hw" > "$work/sim$i" 2>/dev/null &
  pids+=($!)
done
for i in $(seq "$packs"); do
  for _ in $(seq 50); do [ -s "$work/sim$i" ] && break; sleep 0.1; done
  pack_args+=(--pack "P$i=$(head -n1 "$work/sim$i")")
done

mosquitto_sub -h 127.0.0.1 -p "$port" -t 'kvttools/+/state' -F '%U|%t|%p' > "$work/received" 2>/dev/null &
pids+=($!)
sleep 0.5

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
XDG_STATE_HOME="$work/state" "$build/kvtt" publish --quiet --broker "mqtt://127.0.0.1:$port" --interval "$interval" \
  "${pack_args[@]}" 2> "$work/publisher.err" &
publisher=$!
pids+=($publisher)
started=$(date +%s.%N)
sleep "$seconds"
# The whole process's CPU time since it started, and its peak resident memory, just before it stops.
read -r utime stime < <(awk '{ print $14, $15 }' "/proc/$publisher/stat")
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$publisher/status")
now=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
kill -INT "$publisher"
wait "$publisher" || true
sleep 0.5

ticks=$(getconf CLK_TCK)
bytes=$(( 3 * 7 + (7 + 23 + 2 * sensors) + (7 + 2 * cells) + (7 + ${#hw}) ))
python3 - "$work/received" "$utime" "$stime" "$ticks" "$started" "$now" "$peak_kb" "$packs" "$interval" "$bytes" "$baud" \
  "$load_before" "$load_after" "$seconds" <<'PY'
import json, statistics, sys, datetime
(path, utime, stime, ticks, started, now, peak_kb, packs, interval, wire_bytes, baud,
 load_before, load_after, seconds) = sys.argv[1:]
cpu = (int(utime) + int(stime)) / int(ticks)
wall = float(now) - float(started)
latency, times = [], {}
for line in open(path, encoding="utf-8"):
    received, topic, payload = line.rstrip("\n").split("|", 2)
    state = json.loads(payload)
    read_at = datetime.datetime.strptime(state["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    latency.append((float(received) - read_at.timestamp()) * 1000)
    if topic != "kvttools/bank/state":
        times.setdefault(topic, []).append(read_at.timestamp())
periods = [(b - a) * 1000 for t in times.values() for a, b in zip(t, t[1:])]
cycle_floor = int(wire_bytes) * 10 * 1000 / int(baud) + 160
expected = int(packs) * (int(float(seconds) / float(interval)))
pack_states = sum(len(t) for t in times.values())
print(f"kvtt publish: {packs} simulated packs at {baud} baud (wire-speed), every {interval} s, for {wall:.0f} s")
print(f"  load average (1/5/15 min): {load_before} before, {load_after} after")
print(f"  CPU:     {100 * cpu / wall:.2f} % of one core ({cpu:.2f} s over {wall:.1f} s, process start included; target <= 2 %)")
print(f"  memory:  {int(peak_kb) / 1024:.1f} MiB peak resident")
print(f"  states:  {pack_states} pack states (about {expected} expected) and {len(latency) - pack_states} bank states arrived")
if latency:
    latency.sort()
    print(f"  reading -> message at the broker's subscriber: min {latency[0]:.1f} ms, median {statistics.median(latency):.1f} ms,"
          f" 95 % {latency[int(len(latency) * 0.95) - 1]:.1f} ms, max {latency[-1]:.1f} ms")
    print(f"    floor: 0 ms on the serial side (the reading is complete when timed; only loopback and the broker are left)")
if periods:
    print(f"  time between a pack's states: min {min(periods):.0f} ms, median {statistics.median(periods):.0f} ms,"
          f" max {max(periods):.0f} ms (interval {float(interval) * 1000:.0f} ms)")
print(f"  one cycle's floor: {cycle_floor:.1f} ms ({wire_bytes} bytes on the wire + 160 ms of pauses), well inside the interval")
PY
