#!/usr/bin/env bash
# What a panel costs a user: its CPU against zerafinSIM's demo flight in flight, windowed at
# 60 Hz with llvmpipe's default threads, against the floor of one static textured quad over a
# window of the same size at the same rate (quad_floor), the two running side by side and
# measured over the same seconds, round after round; then the three panels with every value
# still. On a private Xvfb, pinned to the least busy CPUs (ZERAFIN_BENCH_CPUS, default 4).
# Prints, each with its rounds and spread:
#   panel_cpu_vs_floor_ratio_135|_136|_vor R   panel over floor, in flight    (goal <= 1.5)
#   panel_cpu_vs_floor_ratio_..._every_frame R the same with every value the panel shows
#                                              changing as often as zerafinSIM publishes
#   panel_cpu_parked_cores C                   the costliest panel, values still (goal <= 0.02)
# and on standard error each round, with the same panel drawing every layer of every frame
# (ZERAFIN_DRAW_ALL, as before) measured beside them.
# Usage: bench/cpu/run.sh BUILD_OR_BIN_DIR [ROUNDS] [SECONDS]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib.sh"
if [ -z "${ZERAFIN_BENCH_IN_XVFB:-}" ]; then
  cpus=${ZERAFIN_BENCH_CPU_LIST:-$(bench_idle_cpus "${ZERAFIN_BENCH_CPUS:-4}")}
  echo "bench/cpu: on CPUs $cpus, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  ZERAFIN_FRESH_XVFB=1 ZERAFIN_BENCH_IN_XVFB=1 exec taskset -c "$cpus" \
    "$here/../../tests/with_xvfb.sh" --screen 1280x1024x24 "$0" "$@"
fi
bin=$(cd "$1" && pwd)
[ -x "$bin/zerafinSIM" ] || bin=$bin/bin
rounds=${2:-7}
seconds=${3:-3}
for p in zerafinSIM zerafinGL135 zerafinGL136 zerafinGLVOR quad_floor; do
  [ -x "$bin/$p" ] || { echo "bench/cpu: missing $bin/$p" >&2; exit 2; }
done
work=$(mktemp -d /tmp/zerafin_cpu.XXXXXX)
export XDG_RUNTIME_DIR=$work ZERAFIN_FULLSCREEN=no
unset ZERAFIN_NO_VSYNC LP_NUM_THREADS ZERAFIN_DRAW_ALL
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; done
  pids=()
}
# zerafinSIM and the value writer: ended with the run.
keep=()
trap 'stop_all; pids=("${keep[@]}"); stop_all; rm -rf "$work"' EXIT
stop_sim() {
  local p
  for p in "${keep[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${keep[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; done
  keep=()
}

start_sim() {  # start_sim ARGS...: zerafinSIM, until it serves
  : >"$work/sim.out"
  "$bin/zerafinSIM" "$@" >"$work/sim.out" 2>&1 &
  keep+=($!)
  for _ in $(seq 100); do grep -q ready "$work/sim.out" && return 0; sleep 0.05; done
  echo "bench/cpu: zerafinSIM did not start" >&2
  exit 1
}
start() {  # start NAME ENV... PROGRAM ARGS...: one more process; its pid in $started
  local name=$1
  shift
  env "$@" >"$work/$name.out" 2>&1 &
  started=$!
  pids+=("$started")
}
window_of() {  # waits for a process's window (bounded: 10 s)
  for _ in $(seq 200); do
    timeout 2 xdotool search --pid "$1" --onlyvisible >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "bench/cpu: no window of $1" >&2
  exit 1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }'; }

# measure PROGRAM NAME: the panel, the same panel drawing every layer, and the floor, side by side.
declare -A sizes=([zerafinGL135]="320 213" [zerafinGL136]="320 213" [zerafinGLVOR]="320 267")
measure() {
  local program=$1 name=$2 floor panel full i
  start floor "$bin/quad_floor" ${sizes[$program]}; floor=$started
  start panel "$bin/$program"; panel=$started
  start full ZERAFIN_DRAW_ALL=1 "$bin/$program"; full=$started
  for p in $floor $panel $full; do window_of "$p"; done
  sleep 1
  local ratios=() fulls=() f0 p0 a0 t0 f1 p1 a1 t1 fc pc ac
  for i in $(seq "$rounds"); do
    f0=$(bench_cpu_s $floor) p0=$(bench_cpu_s $panel) a0=$(bench_cpu_s $full) t0=$(date +%s.%N)
    sleep "$seconds"
    f1=$(bench_cpu_s $floor) p1=$(bench_cpu_s $panel) a1=$(bench_cpu_s $full) t1=$(date +%s.%N)
    read -r fc pc ac < <(awk -v f0="$f0" -v f1="$f1" -v p0="$p0" -v p1="$p1" -v a0="$a0" \
      -v a1="$a1" -v t0="$t0" -v t1="$t1" \
      'BEGIN { w = t1 - t0; printf "%.4f %.4f %.4f\n", (f1 - f0) / w, (p1 - p0) / w, (a1 - a0) / w }')
    ratios+=("$(ratio "$pc" "$fc")") fulls+=("$(ratio "$ac" "$fc")")
    echo "  $name round $i: panel $pc cores, every layer drawn $ac, floor $fc" >&2
  done
  bench_summary "$name" rounds "${ratios[@]}"
  bench_summary "  $name (every layer drawn, as before)" rounds "${fulls[@]}" >&2
  stop_all
}
panels=(zerafinGL135 zerafinGL136 zerafinGLVOR)
short() { local s=${1#zerafinGL}; echo "${s,,}"; }

# In flight: the demo flight holds on the runway for its first seconds and climbs out from
# about 30 s on; its circuit lasts seven minutes.
start_sim --demo
sim_started=$(date +%s.%N)
while awk -v s="$sim_started" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - s < 28) }'; do sleep 0.2; done
for program in "${panels[@]}"; do
  measure "$program" "panel_cpu_vs_floor_ratio_$(short "$program")"
done
stop_sim

# Every value a panel shows changing as often as zerafinSIM publishes (50 times a second): the
# cost of a drawn frame, over the demo's.
mkfifo "$work/sim.in" "$work/never"
"$bin/zerafinSIM" <"$work/sim.in" >"$work/sim.out" 2>&1 &
keep+=($!)
exec 7>"$work/sim.in" 9<>"$work/never"
for _ in $(seq 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done
(
  k=0 d=11930465
  while :; do
    k=$((k + 1))
    printf 'set 0x057C %d 4\nset 0x0578 %d 4\nset 0x0580 %d 4\nset 0x02BC %d 4\n' \
      $(((k % 60 - 30) * d)) $(((k % 40 - 20) * d)) $(((k * 3 % 360 - 180) * d)) \
      $(((60 + k % 100) * 128))
    printf 'set 0x02C8 %d 4\nset 0x0574 %d 4\nset 0x0C6A %d 2\nset 0x0C6C %d 2\n' \
      $(((k % 100 - 50) * 40)) $((300 + k % 1000)) $((k * 182 % 65536)) $((k % 360))
    printf 'set 0x0C4E %d 2\nset 0x0C48 %d 1\nset 0x0C49 %d 1\n' $((k % 360)) $((k % 120)) \
      $((k % 100))
    read -r -t 0.02 -u 9 || true
  done
) >&7 2>/dev/null &
keep+=($!)
for program in "${panels[@]}"; do
  measure "$program" "panel_cpu_vs_floor_ratio_$(short "$program")_every_frame"
done
stop_sim
exec 7>&- 9>&-

# Parked: every value still (an area that nothing feeds).
start_sim
parked=()
for program in "${panels[@]}"; do
  start "parked_$program" "$bin/$program"
  parked+=("$started")
done
for p in "${parked[@]}"; do window_of "$p"; done
sleep 1
worst=()
for i in $(seq "$rounds"); do
  declare -A c0=()
  for p in "${parked[@]}"; do c0[$p]=$(bench_cpu_s "$p"); done
  t0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(date +%s.%N)
  line="" max=0
  for p in "${parked[@]}"; do
    c=$(awk -v a="${c0[$p]}" -v b="$(bench_cpu_s "$p")" -v t0="$t0" -v t1="$t1" \
      'BEGIN { printf "%.4f", (b - a) / (t1 - t0) }')
    line="$line $c"
    max=$(awk -v a="$max" -v b="$c" 'BEGIN { print (b > a ? b : a) }')
  done
  worst+=("$max")
  echo "  parked round $i: 1.35, 1.36, VOR$line cores" >&2
done
bench_summary panel_cpu_parked_cores rounds "${worst[@]}"
