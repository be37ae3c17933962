#!/usr/bin/env bash
# A panel's CPU use against zerafinSIM's demo flight on a private Xvfb: CPU time over wall time
# for SECONDS (default 10), windowed and then with its window hidden.
# Usage: bench/cpu/run.sh BUILD_OR_BIN_DIR [PROGRAM] [SECONDS]
# Prints: panel_cpu_cores_windowed C and panel_cpu_cores_minimised C (goals 0.35 and 0.05).
set -u
if [ -z "${DISPLAY:-}" ] || [ "${1:-}" != --on-display ]; then
  exec "$(dirname "$0")/../../tests/with_xvfb.sh" "$0" --on-display "$@"
fi
shift
bin=$(cd "$1" && pwd)
[ -x "$bin/zerafinSIM" ] || bin=$bin/bin
program=${2:-zerafinGL135}
seconds=${3:-10}
work=$(mktemp -d /tmp/zerafin_cpu.XXXXXX)
export XDG_RUNTIME_DIR=$work
unset ZERAFIN_NO_VSYNC
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/zerafinSIM" --demo >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done
ZERAFIN_FULLSCREEN=no "$bin/$program" >"$work/panel.out" 2>&1 &
panel=$!
pids+=($panel)
wid=""
for _ in $(seq 200); do
  wid=$(timeout 2 xdotool search --pid "$panel" --onlyvisible 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.05
done
[ -n "$wid" ] || { echo "no window of $program" >&2; exit 1; }
sleep 1

ticks=$(getconf CLK_TCK)
# CPU seconds of the process (every thread, the GL driver's included).
cpu() { awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$panel/stat"; }
measure() {
  local c0 c1 t0 t1
  c0=$(cpu); t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu); t1=$(date +%s.%N)
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.3f\n", (c1 - c0) / (t1 - t0) }'
}
echo "panel_cpu_cores_windowed $(measure)"
timeout 5 xdotool windowunmap "$wid"
sleep 0.5
echo "panel_cpu_cores_minimised $(measure)"
