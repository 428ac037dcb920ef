#!/usr/bin/env bash
# Runs every fuzzing harness of fuzz/ in turn and prints, per harness, the executions and the
# findings (inputs that crash one or break one of its properties).
#
#   scripts/fuzz.sh [SECONDS]            each harness for SECONDS (default 60)
#   scripts/fuzz.sh --runs N [NAME...]   each (or each named) harness for N executions
#   scripts/fuzz.sh --seeds              rewrites the seed corpora in fuzz/corpus/
#
# Builds with clang into build-fuzz/ ($KVTT_FUZZ_BUILD_DIR). The seeds in fuzz/corpus/ stay as
# they are; what the runs learn goes to build-fuzz/corpus/, findings to build-fuzz/findings/.
# Exit status 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KVTT_FUZZ_BUILD_DIR:-build-fuzz}
seconds=60
runs=
seeds=no
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seeds) seeds=yes; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    [0-9]*) seconds=$1; shift ;;
    *) names+=("$1"); shift ;;
  esac
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DKVTT_FUZZ=ON >/dev/null
fi
ninja -C "$build" fuzzers fuzz_seeds >/dev/null

if [ "$seeds" = yes ]; then
  rm -rf fuzz/corpus
  "$build/fuzz/fuzz_seeds" fuzz/corpus
  find fuzz/corpus -type f | sed 's|/[^/]*$||' | sort | uniq -c
  exit 0
fi

if [ ${#names[@]} -eq 0 ]; then
  names=(fuzz_reply_frames fuzz_pack_status fuzz_boot_replies fuzz_hex fuzz_parameter_file fuzz_settings
         fuzz_page_values fuzz_modbus_reply fuzz_data_log
         fuzz_cloud_replies fuzz_entries fuzz_command_line)
fi

found=0
for name in "${names[@]}"; do
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  before=$(find "$findings" -type f | wc -l)
  if [ -n "$runs" ]; then limit=(-runs="$runs"); else limit=(-max_total_time="$seconds"); fi
  log="$build/findings/$name.log"
  start=$(date +%s)
  set +e
  "$build/fuzz/$name" "${limit[@]}" -timeout=30 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" "fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  after=$(find "$findings" -type f | wc -l)
  new=$(( after - before ))
  if [ "$status" -ne 0 ] && [ "$new" -eq 0 ]; then new=1; fi # it ended on something it could not save
  printf '%-22s %12s executions  %8s/s  %4ss  findings: %d\n' "$name" "${executions:-?}" "${rate:-?}" "$elapsed" "$new"
  if [ "$new" -gt 0 ]; then
    found=1
    grep -m3 -E 'property failed|ERROR: |SUMMARY: ' "$log" | sed 's/^/    /' || true
    echo "    log: $log; inputs: $findings/"
  fi
done
exit $found
