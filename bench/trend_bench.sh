#!/usr/bin/env bash
# The trend tab. First a day of readings: a 24-hour log (86 400 rows at one a second, written
# by the data log itself into its 14 400-row files) opened in the tab, scrolled through, the
# memory it takes, and one live refresh with a day kept (build/bench/trend_bench). Then the
# desktop tool monitoring a simulated pack once a second, first with the pack page shown,
# then with the trend tab shown: the processor time the live curves add.
# Usage: bench/trend_bench.sh [build-dir] [seconds]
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
    'BEGIN { printf "%.2f %d %d\n", 100 * (t1 - t0) / hz / ((w1 - w0) / 1e9), r, rss }'
}

echo
echo "== kvttools monitoring a simulated 13-cell pack once a second, ${seconds} s each =="
read -r packCpu packReadings packRss < <(measure 0)
read -r trendCpu trendReadings trendRss < <(measure 4)
if [ "$packReadings" -eq 0 ] || [ "$trendReadings" -eq 0 ]; then
  echo "trend_bench: no reading was shown during a period; the figures do not describe monitoring" >&2
  exit 1
fi
awk -v a="$packCpu" -v b="$trendCpu" -v ra="$packReadings" -v rb="$trendReadings" -v ma="$packRss" -v mb="$trendRss" 'BEGIN {
  printf "  pack page shown:  %.2f %% of one core, %d readings, %.1f MB resident\n", a, ra, ma / 1024
  printf "  trend tab shown:  %.2f %% of one core, %d readings, %.1f MB resident\n", b, rb, mb / 1024
  printf "  the live curves add %.2f %% of a core (target < 1 %%)\n", b - a
}'
echo "  (load average now: $(cut -d' ' -f1 /proc/loadavg))"
