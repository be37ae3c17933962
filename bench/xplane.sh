#!/usr/bin/env bash
# zerafinSIM --xplane against the scripted X-Plane on loopback: how soon values come, go and
# come back, read through the real link by net_probe (a read every 10 ms). ROUNDS rounds each.
# Usage: bench/xplane.sh [BIN_DIR] [ROUNDS]   (default build/linux/bin, 5)
# Prints, each as the median with the min and max of its rounds:
#   xplane_first_value_ms      from starting zerafinSIM (X-Plane already up) to the first read
#                              of the airspeed
#   xplane_no_data_ms          from X-Plane's last answer to the first read that fails
#   xplane_restart_recovery_ms from a restarted X-Plane (its subscriptions gone) being back to the
#                              first read of the airspeed: zerafinSIM asks again once a second
#   flightgear_no_data_ms      the same silence rule for --flightgear (packets 20 a second)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/linux/bin}" && pwd)
rounds=${2:-5}
for p in zerafinSIM xplane_stand_in net_probe; do
  [ -x "$bin/$p" ] || { echo "xplane bench: no $bin/$p (build the linux preset)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/zerafin_xplane_bench.XXXXXX)
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
. "$here/../tests/background_lib.sh"
. "$here/../peer/sources/tests/xplane_lib.sh"
background_at_exit
fail() { echo "xplane bench: $*" >&2; cat "$work"/*.err >&2; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
stats() {  # NAME VALUES...: median (min-max)
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v n="$name" '{ v[NR] = $1 } END {
    printf "%s %d (min %d, max %d, %d rounds)\n", n, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}

xplane_start "$bin/xplane_stand_in"
echo "set sim/cockpit2/gauges/indicators/airspeed_kts_pilot 95.5" >&"$xp"
echo "set sim/cockpit2/radios/actuators/nav1_frequency_hz 11030" >&"$xp"

first=() silent=() back=()
for _ in $(seq "$rounds"); do
  t0=$(now_ms)
  "$bin/zerafinSIM" --xplane "127.0.0.1:$port" </dev/null >"$work/sim.out" 2>"$work/sim.err" &
  sim=$!
  "$bin/net_probe" wait 0x02BC 4 12224 10000 2>>"$work/probe.err" || fail "no first value"
  first+=($(( $(now_ms) - t0 )))

  echo pause >&"$xp"
  t0=$(now_ms)
  "$bin/net_probe" down 10000 2>>"$work/probe.err" || fail "still data after silence"
  silent+=($(( $(now_ms) - t0 )))

  # X-Plane quits (its subscriptions go) and comes back a moment later.
  echo restart >&"$xp"
  sleep 0.$(( RANDOM % 9 + 1 ))
  echo resume >&"$xp"
  t0=$(now_ms)
  "$bin/net_probe" wait 0x02BC 4 12224 10000 2>>"$work/probe.err" || fail "no values after a restart"
  back+=($(( $(now_ms) - t0 )))
  kill "$sim"
  wait "$sim" 2>/dev/null
done
stats xplane_first_value_ms "${first[@]}"
stats xplane_no_data_ms "${silent[@]}"
stats xplane_restart_recovery_ms "${back[@]}"

fg=()
packet="90.000,88.000,2.000,-10.000,3280.8,100.00,0.000,123.450,121.900,118.000,108.100,117.800,90.0,330.0,0.0000,0.0000,0.0000,1234.5,45.00,7000"
for _ in $(seq "$rounds"); do
  fport=$(( 30000 + RANDOM % 30000 ))
  "$bin/zerafinSIM" --flightgear "$fport" </dev/null >"$work/fg.out" 2>"$work/fg.err" &
  sim=$!
  (for _ in $(seq 400); do echo "$packet" >"/dev/udp/127.0.0.1/$fport"; sleep 0.05; done) 2>/dev/null &
  sender=$!
  "$bin/net_probe" wait 0x0350 2 0x0810 10000 2>>"$work/probe.err" || fail "no FlightGear value"
  kill "$sender"
  wait "$sender" 2>/dev/null
  t0=$(now_ms)
  "$bin/net_probe" down 10000 2>>"$work/probe.err" || fail "FlightGear: still data after silence"
  fg+=($(( $(now_ms) - t0 )))
  kill "$sim"
  wait "$sim" 2>/dev/null
done
stats flightgear_no_data_ms "${fg[@]}"
