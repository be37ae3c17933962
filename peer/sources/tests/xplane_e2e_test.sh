#!/usr/bin/env bash
# zerafinSIM --xplane end to end, against a scripted X-Plane of our own (xplane_stand_in) over
# loopback, read through the real link by net_probe: values arrive in their encodings, a write
# becomes a DREF and shows once X-Plane reports it back, bad packets and a foreign sender change
# nothing and keep nothing alive, silence gives no data, a restarted X-Plane (its subscriptions
# gone) is asked again and its values return, the subscriptions end with zerafinSIM, and
# `--xplane auto` finds X-Plane by its beacon. Every wait is bounded.
# Usage: xplane_e2e_test.sh ZERAFINSIM XPLANE_STAND_IN NET_PROBE
set -u
sim=$1
stand_in=$2
probe=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-xplane-e2e.XXXXXX")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
. "$(dirname "$0")/../../../tests/background_lib.sh"
. "$(dirname "$0")/xplane_lib.sh"
background_at_exit
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  exit 1
}
# wait_for FILE PATTERN [TENTHS]: until the file holds the pattern (default 10 s).
wait_for() {
  for _ in $(seq "${3:-100}"); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The scripted X-Plane, its commands through a fifo.
xplane_start "$stand_in"
xp() { echo "$*" >&"$xp"; }
ind=sim/cockpit2/gauges/indicators
act=sim/cockpit2/radios/actuators
xp set $ind/airspeed_kts_pilot 95.5
xp set $ind/altitude_ft_pilot 3280.84
xp set $ind/heading_vacuum_deg_mag_pilot 90
xp set $act/com1_frequency_hz 11805
xp set $act/nav1_frequency_hz 11030
xp set $act/transponder_code 4521
xp set $act/nav1_obs_deg_mag_pilot 270
xp set sim/cockpit2/radios/indicators/nav1_hdef_dots_pilot 1.25
xp set $act/com2_frequency_hz 0  # an aircraft without COM2

# zerafinSIM, its commands through a fifo too (quit ends it as a user would). --allow leaves out
# 127.0.0.2, the foreign sender below; X-Plane named on the command line is heard all the same.
mkfifo "$work/sim.in"
"$sim" --xplane "127.0.0.1:$port" --allow 127.0.0.3/32 <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
pids+=($sim_pid)
exec {sim_in}>"$work/sim.in"
wait_for "$work/sim.out" '^ready' || fail "zerafinSIM --xplane is not ready"
grep -q "waiting for X-Plane at 127.0.0.1:$port" "$work/sim.err" || fail "no waiting line"

# 1. The values, in the encodings the displays read.
for check in "0x02BC 4 12224" "0x0574 4 1000" "0x0580 4 0x40000000" "0x034E 2 0x1805" \
             "0x0350 2 0x1030" "0x0354 2 0x4521" "0x0C4E 2 270" "0x0C48 1 0x40"; do
  "$probe" wait $check 10000 2>"$work/probe.err" || fail "value $check: $(cat "$work/probe.err")"
done
wait_for "$work/sim.err" "X-Plane is sending" || fail "no sending line"
# COM2 sent as 0 and COM1's standby never asked for: no data, not zeros.
for range in 0x3118:2 0x311E:2; do
  if "$sim" record --out "$work/x.rec" --offsets $range --duration-s 0.1 2>"$work/record.err"; then
    fail "$range read with data"
  fi
done

# 2. A write to COM1 goes to X-Plane as a DREF, and shows once X-Plane reports it back; a write to
#    the airspeed is refused, once in the log, and the airspeed stays X-Plane's.
"$probe" write 0x034E 2 0x1925 2>"$work/probe.err" || fail "write: $(cat "$work/probe.err")"
wait_for "$work/xp.out" "^dref $act/com1_frequency_hz 11925" || fail "no DREF for COM1"
"$probe" wait 0x034E 2 0x1925 10000 2>"$work/probe.err" || fail "COM1 after the write: $(cat "$work/probe.err")"
"$probe" write 0x02BC 4 0 && "$probe" write 0x02BC 4 1 || fail "the airspeed write's exchange failed"
wait_for "$work/sim.err" "refused a display's write at 0x02BC (airspeed)" || fail "no refusal line"
[ "$(grep -c "refused a display's write" "$work/sim.err")" = 1 ] || fail "the refusal said more than once"
"$probe" wait 0x02BC 4 12224 5000 2>"$work/probe.err" || fail "airspeed after a refused write"
if grep -q "^dref $ind" "$work/xp.out"; then fail "a refused write reached X-Plane"; fi

# 3. X-Plane stops answering; bad packets and a good answer from a foreign sender (127.0.0.2,
#    outside --allow) keep coming. None of them is applied or keeps the feed live: within a few
#    seconds the reads fail.
xp pause
ref=$(printf 'RREF,\x00\x00\x00\x00\x00\x00\x48\x43' | od -An -tx1 | tr -d ' \n')  # index 0 = 200 kt
# The noise goes on for longer than the probe waits: were any of it taken, the reads would
# still succeed when the probe gives up.
for _ in $(seq 100); do
  xp foreign "$ref"
  xp raw 52524546           # "RREF", nothing after
  xp raw "${ref}00"         # not whole pairs
  sleep 0.1
done &
noise=$!
pids+=($noise)
"$probe" down 6000 2>"$work/probe.err" || fail "still data while X-Plane is silent: $(cat "$work/probe.err")"
kill "$noise" 2>/dev/null
wait "$noise" 2>/dev/null
wait_for "$work/sim.err" "no packets from X-Plane for 1 s" || fail "no silence line"
wait_for "$work/sim.err" "refused 127.0.0.2:[0-9]*: X-Plane packet not in --allow" || fail "no foreign refusal"
wait_for "$work/sim.err" "X-Plane packet rejected" || fail "no rejection line"

# 4. X-Plane restarted: its subscriptions are gone; zerafinSIM asks again and the values return.
subscribes=$(grep -c '^subscribe' "$work/xp.out")
xp restart
xp resume
"$probe" wait 0x02BC 4 12224 10000 2>"$work/probe.err" || fail "no values after the restart: $(cat "$work/probe.err")"
[ "$(grep -c '^subscribe' "$work/xp.out")" -gt "$subscribes" ] || fail "not asked again"
[ "$(grep -c "X-Plane is sending" "$work/sim.err")" = 2 ] || fail "each change once"

# 5. quit: zerafinSIM asks X-Plane to stop every value.
echo quit >&"$sim_in"
for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$sim_pid" 2>/dev/null; then fail "zerafinSIM did not quit"; fi
xp status
wait_for "$work/xp.out" '^subscriptions 0' || fail "subscriptions left after quit: $(grep subscriptions "$work/xp.out")"

# 6. --xplane auto: zerafinSIM finds the scripted X-Plane by its beacon (sent straight to the
#    beacon port on loopback) and asks it.
beacon=$(( 30000 + RANDOM % 30000 ))
"$sim" --xplane auto --xplane-beacon-port "$beacon" </dev/null >"$work/auto.out" 2>"$work/auto.err" &
pids+=($!)
wait_for "$work/auto.out" '^ready' || fail "zerafinSIM --xplane auto is not ready"
grep -q "listening for X-Plane's beacon on 239.255.1.1:$beacon" "$work/auto.err" || fail "no listening line"
for _ in $(seq 50); do
  xp beacon "$beacon" SIMPC
  grep -q 'found X-Plane' "$work/auto.err" && break
  sleep 0.2
done
grep -q "found X-Plane 120100 on \"SIMPC\" at 127.0.0.1:$port" "$work/auto.err" || fail "X-Plane not found"
"$probe" wait 0x0354 2 0x4521 10000 2>"$work/probe.err" || fail "auto: $(cat "$work/probe.err")"

# 7. A cockpit PC: zerafinSIM --xplane serves the network, a cockpit zerafinSIM --connect copies
#    it. While X-Plane is silent the server stops saying its values are current, so the
#    cockpit's reads fail too; they come back with X-Plane.
mkdir -m 700 "$work/cockpit" "$work/server"
XDG_RUNTIME_DIR=$work/server "$sim" --xplane "127.0.0.1:$port" --listen 127.0.0.1:0 </dev/null >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
wait_for "$work/server.err" "serving the network on 127.0.0.1 port" || fail "the server does not serve"
net_port=$(sed -n 's/.*serving the network on 127.0.0.1 port \([0-9]*\).*/\1/p' "$work/server.err" | head -1)
XDG_RUNTIME_DIR=$work/cockpit "$sim" --connect "127.0.0.1:$net_port" </dev/null >"$work/cockpit.out" 2>"$work/cockpit.err" &
pids+=($!)
cockpit_probe() { XDG_RUNTIME_DIR=$work/cockpit "$probe" "$@"; }
cockpit_probe wait 0x0350 2 0x1030 10000 2>"$work/probe.err" || fail "cockpit: $(cat "$work/probe.err")"
xp pause
cockpit_probe down 6000 2>"$work/probe.err" || fail "cockpit: still data while X-Plane is silent"
xp resume
cockpit_probe wait 0x0350 2 0x1030 10000 2>"$work/probe.err" || fail "cockpit after X-Plane came back: $(cat "$work/probe.err")"

# 8. Bad command lines are clear errors.
for args in "--xplane 0" "--xplane nohost:" "--xplane-rate 10"; do
  if "$sim" $args </dev/null >/dev/null 2>"$work/bad.err"; then fail "$args accepted"; fi
  grep -q "Try 'zerafinSIM --help'" "$work/bad.err" || fail "$args: $(cat "$work/bad.err")"
done
if "$sim" --xplane no-such-host.invalid:49000 </dev/null >/dev/null 2>"$work/bad.err"; then
  fail "an unknown host accepted"
fi
grep -q "cannot find the host 'no-such-host.invalid'" "$work/bad.err" || fail "unknown host: $(cat "$work/bad.err")"
echo "X-Plane end to end: all passed"
