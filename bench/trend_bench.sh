#!/usr/bin/env bash
# The trend tab. First a day of readings: a 24-hour log (86 400 rows at one a second, written
# by the data log itself into its 14 400-row files) opened in the tab, scrolled through, the
# memory it takes, and one live refresh with a day kept (build/bench/trend_bench). Then the
# desktop tool monitoring a simulated pack (paced as a real line) once a second, with the pack
# page shown and with the trend tab shown, in turns (PAIRS pairs, default 3): the processor time
# the live curves add, with its uncertainty.
# Usage: bench/trend_bench.sh [build-dir] [seconds] [pairs]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
com=9

echo "== a 24-hour log in the trend tab =="
"$build/bench/trend_bench" 2>/dev/null

bench_name=trend-bench
source "$(dirname "$0")/desktop_setup.sh" 1366x768x24

hz=$(getconf CLK_TCK)
# Runs kvttools monitoring with tab $1 shown; prints "cpu-percent readings rss-kb".
measure() {
  KVTT_BENCH=1 KVTT_BENCH_TAB=$1 "$build/kvttools" --settings "$work/Comfig.ini" --start 2>"$work/app.err" &
  local app=$!
  sleep 5 # the window up and the first cycles run
  local t0 w0 r0 t1 w1 r1 rss
  t0=$(awk '{ print $14 + $15 }' "/proc/$app/stat"); w0=$(date +%s%N)
  r0=$(grep -c "kvttools: reading" "$work/app.err" || true)
  sleep "$seconds"
  t1=$(awk '{ print $14 + $15 }' "/proc/$app/stat"); w1=$(date +%s%N)
  r1=$(grep -c "kvttools: reading" "$work/app.err" || true)
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")
  kill "$app"; wait "$app" 2>/dev/null || true
  awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" -v r=$((r1 - r0)) -v rss="$rss" \
    'BEGIN { printf "%.4f %d %d\n", 100 * (t1 - t0) / hz / ((w1 - w0) / 1e9), r, rss }'
}

# The curves' cost is a small difference of two processor loads that each vary with the
# machine's load from one minute to the next: the two are measured in turns, several pairs,
# and the difference is given with its spread (the mean's standard error and a 95 % interval).
pairs=${3:-3}
echo
echo "== kvttools monitoring a simulated 13-cell pack (paced as a real line) once a second, ${seconds} s a run, $pairs pairs =="
: >"$work/pairs"
for p in $(seq "$pairs"); do
  read -r packCpu packReadings packRss < <(measure 0)
  read -r trendCpu trendReadings trendRss < <(measure 4)
  if [ "$packReadings" -eq 0 ] || [ "$trendReadings" -eq 0 ]; then
    echo "trend_bench: no reading was shown during a period; the figures do not describe monitoring" >&2
    exit 1
  fi
  echo "$packCpu $trendCpu $packRss $trendRss $packReadings $trendReadings" >>"$work/pairs"
  printf '  pair %d: pack page %.3f %%, trend tab %.3f %% of a core (%d and %d readings)\n' \
    "$p" "$packCpu" "$trendCpu" "$packReadings" "$trendReadings"
done
python3 - "$work/pairs" <<'PY'
import math, statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
pack = [r[0] for r in rows]
trend = [r[1] for r in rows]
diff = [t - p for p, t in zip(pack, trend)]
n = len(diff)
print(f"  pack page shown:  median {statistics.median(pack):.3f} %, min {min(pack):.3f} % of a core, "
      f"{rows[-1][2] / 1024:.1f} MB resident")
print(f"  trend tab shown:  median {statistics.median(trend):.3f} %, min {min(trend):.3f} % of a core, "
      f"{rows[-1][3] / 1024:.1f} MB resident")
mean = statistics.mean(diff)
if n > 1:
    se = statistics.stdev(diff) / math.sqrt(n)
    t95 = {1: 12.71, 2: 4.30, 3: 3.18, 4: 2.78, 5: 2.57, 6: 2.45, 7: 2.36, 8: 2.31, 9: 2.26}.get(n - 1, 2.0)
    print(f"  the live curves add {mean:+.3f} % of a core (standard error {se:.3f}; 95 % interval "
          f"{mean - t95 * se:+.3f} to {mean + t95 * se:+.3f}; {n} pairs; target < 1 %)")
else:
    print(f"  the live curves add {mean:+.3f} % of a core (one pair: no spread to give; target < 1 %)")
PY
echo "  (load average now: $(cut -d' ' -f1 /proc/loadavg))"
