#!/usr/bin/env bash
# How many panels one zerafinSIM and this machine keep at 59 passes a second or more: the three
# panels in turn, windowed at 60 Hz with llvmpipe's default threads, against the demo flight in
# the air, 8 more each step; a step holds when every panel kept 59 or more a second over the 3 s
# measured, after 3 s to settle. Every process runs on the machine's CPUs as a user's would (no pinning), so the
# figure moves with what else the machine runs.
# Prints: displays_at_60fps N (steps of 8, up to MAX; the slowest panel's rate at N and at the
#         next step)
# ZERAFIN_DRAW_ALL=1 measures the panels drawing every layer of every frame, as before.
# Usage: bench/displays/run.sh BUILD_OR_BIN_DIR [MAX]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${ZERAFIN_BENCH_IN_XVFB:-}" ]; then
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_BENCH_IN_XVFB=1 exec "$here/../../tests/with_xvfb.sh" \
    --screen 1920x1200x24 "$0" "$@"
fi
bin=$(cd "$1" && pwd)
[ -x "$bin/zerafinSIM" ] || bin=$bin/bin
max=${2:-48}
work=$(mktemp -d /tmp/zerafin_displays.XXXXXX)
export XDG_RUNTIME_DIR=$work ZERAFIN_FULLSCREEN=no ZERAFIN_PASS_RATE=1
unset ZERAFIN_NO_VSYNC LP_NUM_THREADS
panels=() sim=
stop_panels() {
  local p
  for p in "${panels[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${panels[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; done
  panels=()
}
trap 'stop_panels; kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
"$bin/zerafinSIM" --demo >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done
started=$(date +%s)
programs=(zerafinGL135 zerafinGL136 zerafinGLVOR)

# step N: N panels; prints the lowest of their rates over 3 s, after 3 s to settle.
step() {
  local n=$1 i
  for i in $(seq "$n"); do
    "$bin/${programs[$((i % 3))]}" >/dev/null 2>"$work/p$i.err" &
    panels+=($!)
  done
  sleep 6
  local worst=1000 r
  for i in $(seq "$n"); do
    r=$(awk '$1 == "passes_per_s" { v[++n] = $2 } END {
      s = 0; k = 0; for (i = n - 2; i <= n; i++) if (i > 0) { s += v[i]; k++ } print (k ? s / k : 0) }' \
      "$work/p$i.err")
    worst=$(awk -v a="$worst" -v b="$r" 'BEGIN { print (b < a ? b : a) }')
  done
  stop_panels
  echo "$worst"
}
# In the air: the demo flight climbs out from about 30 s on.
while [ $(($(date +%s) - started)) -lt 28 ]; do sleep 0.5; done
held=0 at_held="" next=""
for n in $(seq 8 8 "$max"); do
  w=$(step "$n")
  echo "  $n panels: the slowest $w passes/s" >&2
  if awk -v w="$w" 'BEGIN { exit !(w >= 59) }'; then
    held=$n at_held=$w
  else
    next=$w
    break
  fi
done
echo "displays_at_60fps $held (steps of 8 up to $max; the slowest panel ${at_held:-none} passes/s at $held, ${next:-not reached} at the next step)"
