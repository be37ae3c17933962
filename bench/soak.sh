#!/usr/bin/env bash
# Soak: the four displays against zerafinSIM's demo flight for MINUTES, with a fault from the
# fault matrix every minute (the peer killed and restarted, stopped for 10 s, answering garbage
# for 10 s, gone for 3 s), on a private Xvfb.
# Usage: bench/soak.sh MINUTES [BIN_DIR]   (default build/linux/bin)
# Prints: soak_rss_growth_pct P   the largest growth of any display's resident memory from
#                                 minute 2 (or its first sample) to the end, in per cent
#         soak_crashes N          displays that ended on their own, or badly when closed
# Goals: P < 1 over 20 minutes, N = 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
  exec env ZERAFIN_FRESH_XVFB=1 "$here/../tests/with_xvfb.sh" "$0" --on-display "$@"
fi
shift
minutes=${1:?usage: bench/soak.sh MINUTES [BIN_DIR]}
bin=$(cd "${2:-$here/../build/linux/bin}" && pwd)
work=$(mktemp -d /tmp/zerafin_soak.XXXXXX)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset ZERAFIN_NO_VSYNC
export ZERAFIN_FULLSCREEN=no
cp "$bin/GRUPORADIO.JPG" "$work/"

sim=""
start_sim() {
  rm -f "$work/sim.in"
  mkfifo "$work/sim.in"
  # A session of its own: stopped in a process group that becomes orphaned, it would be hung up.
  setsid "$bin/zerafinSIM" --demo <"$work/sim.in" >"$work/sim.out" 2>>"$work/sim.err" &
  sim=$!
  exec 7>"$work/sim.in"
  for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && return; sleep 0.05; done
  echo "zerafinSIM did not start" >&2
}
stop_sim() {
  [ -n "$sim" ] || return
  kill -CONT "$sim" 2>/dev/null
  echo quit >&7 2>/dev/null
  exec 7>&-
  timeout 5 tail --pid="$sim" -f /dev/null 2>/dev/null || kill -KILL "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  sim=""
}

. "$bin/zerafin_programs.sh" || { echo "no list of programs in $bin" >&2; exit 1; }
names=("${ZERAFIN_DISPLAYS[@]}")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

start_sim
for p in "${names[@]}"; do
  if [ "${ZERAFIN_KIND[$p]}" = radio ]; then
    (cd "$work" && exec "$bin/$p") >"$work/$p.out" 2>&1 &
  else
    "$bin/$p" >"$work/$p.out" 2>&1 &
  fi
  pids+=($!)
done

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
declare -A base last
crashes=0
declare -A dead
sample() {
  for i in "${!pids[@]}"; do
    local p=${pids[$i]}
    [ -n "${dead[$i]:-}" ] && continue
    local r
    r=$(rss "$p")
    if [ -z "$r" ] || ! kill -0 "$p" 2>/dev/null; then
      echo "${names[$i]} ended during the soak" >&2
      dead[$i]=1
      crashes=$((crashes + 1))
      continue
    fi
    last[$i]=$r
  done
}

fault() {
  case $(($1 % 4)) in
    0) kill -KILL "$sim"; wait "$sim" 2>/dev/null; exec 7>&-; sim=""; start_sim ;;
    1) kill -STOP "$sim"; sleep 10; kill -CONT "$sim" ;;
    2) echo "fault reply 0" >&7; sleep 10; echo "fault none" >&7 ;;
    3) stop_sim; sleep 3; start_sim ;;
  esac
}

sleep 5
sample
for i in "${!pids[@]}"; do base[$i]=${last[$i]:-0}; done
for ((m = 1; m <= minutes; m++)); do
  fault "$m"
  # The rest of the minute, sampling every 5 s.
  end=$((SECONDS + 45))
  while [ $SECONDS -lt $end ]; do sleep 5; sample; done
  if [ "$m" -eq 2 ]; then for i in "${!pids[@]}"; do base[$i]=${last[$i]:-0}; done; fi
done
sample

growth=0
for i in "${!pids[@]}"; do
  [ -n "${dead[$i]:-}" ] && continue
  g=$(awk -v a="${base[$i]}" -v b="${last[$i]}" 'BEGIN { printf "%.2f", (a > 0 ? (b - a) * 100 / a : 0) }')
  echo "${names[$i]}: ${base[$i]} kB at minute 2, ${last[$i]} kB at the end ($g %)" >&2
  growth=$(awk -v g="$g" -v m="$growth" 'BEGIN { print (g > m ? g : m) }')
done

# Close every display: each must end, with 0, within 3 s.
for i in "${!pids[@]}"; do
  [ -n "${dead[$i]:-}" ] && continue
  p=${pids[$i]}
  wid=$(timeout 2 xdotool search --pid "$p" 2>/dev/null | head -1)
  if [ -n "$wid" ]; then
    timeout 2 "$bin/x_close_window" "$wid" 2>/dev/null || kill "$p"
  else
    kill "$p"
  fi
  if ! timeout 3 tail --pid="$p" -f /dev/null 2>/dev/null; then
    echo "${names[$i]} did not end within 3 s of its close" >&2
    crashes=$((crashes + 1))
    kill -KILL "$p" 2>/dev/null
  fi
  wait "$p" 2>/dev/null
  rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 143 ]; then
    echo "${names[$i]} ended with $rc" >&2
    crashes=$((crashes + 1))
  fi
done
pids=()
echo "soak_rss_growth_pct $growth"
echo "soak_crashes $crashes"
