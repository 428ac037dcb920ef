# Shared set-up of the desktop benchmarks, sourced by them: a scratch folder ($work) removed at
# the end with every program started into $pids, a virtual display of its own when none is
# given (of size $1), and a simulated 13-cell pack, paced as a real line, published as COM $com
# with a settings file ($work/Comfig.ini) that points the desktop tool at it.
# Expects: $build, $com, and a name for the scratch folder in $bench_name.
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtt-$bench_name.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi
export KVTT_PORT_DIR=$work/ports
"$build/kvtt-sim" --wire-speed --com $com --cells 13 --sensors 4 >"$work/sim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
printf '[SerilSet]\r\nCommPortNum=%d\r\nBaudRate=9600\r\n' $((com - 1)) >"$work/Comfig.ini"
