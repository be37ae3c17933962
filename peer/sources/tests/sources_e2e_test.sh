#!/usr/bin/env bash
# zerafinSIM's sources end to end, through the real link: the demo flight, a replay of the
# sample recording and the FlightGear feed, each read back by `zerafinSIM record`.
# Usage: sources_e2e_test.sh ZERAFINSIM SOURCE_DIR
set -u
sim=$1
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-sources-e2e.XXXXXX")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run  # our own peer directory: tests may run side by side
pid=
sender=
cleanup() {
  if [ -n "$sender" ]; then kill "$sender" 2>/dev/null; wait "$sender" 2>/dev/null; fi
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts zerafinSIM with the given arguments and waits for its "ready" line.
start_sim() {
  "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" </dev/null &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^ready' "$work/sim.out" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "zerafinSIM $* did not start: $(cat "$work/sim.err")"
    sleep 0.05
  done
  fail "zerafinSIM $* is not ready"
}
stop_sim() { kill "$pid"; wait "$pid" 2>/dev/null; pid=; }
record() { "$sim" record --out "$work/out.rec" "$@" 2>"$work/record.err" || fail "record: $(cat "$work/record.err")"; }
# The value of OFFSET in the first sample of the recording just made.
first_value() { awk -v o="$1" '$1 == 0 && $2 == o { print $4; exit }' "$work/out.rec"; }

# 1. The demo flight starts lined up on runway 27, COM1 on 118.05, squawking 1200.
start_sim --demo
record --offsets 0x0580:4,0x034E:2,0x0354:2,0x0574:4 --duration-s 0.3 --interval-ms 50
[ "$(first_value 0x0580)" = 0xC0000000 ] || fail "demo heading $(first_value 0x0580)"
[ "$(first_value 0x034E)" = 0x1805 ] || fail "demo COM1 $(first_value 0x034E)"
[ "$(first_value 0x0354)" = 0x1200 ] || fail "demo squawk $(first_value 0x0354)"
[ "$(first_value 0x0574)" = 0x00000078 ] || fail "demo altitude $(first_value 0x0574)"
stop_sim

# 2. A replay at 20x shows only states the recording holds: every value read through the link
#    is one the sample recording gives its offset.
sample=$src/peer/sources/recordings/demo_flight.rec
start_sim --replay "$sample" --speed 20
record --offsets 0x0580:4,0x0574:4,0x02BC:4 --duration-s 1 --interval-ms 20
awk 'FNR == NR { if ($1 ~ /^[0-9]+$/ && NF == 4) known[$2 " " $4] = 1; next }
     $1 ~ /^[0-9]+$/ && NF == 4 && !(($2 " " $4) in known) { print "unknown " $0; bad = 1 }
     END { exit bad }' "$sample" "$work/out.rec" || fail "replay showed values it never recorded"
changes=$(awk '$1 ~ /^[0-9]+$/ && $1 > 0 && NF == 4' "$work/out.rec" | wc -l)
[ "$changes" -gt 5 ] || fail "the replay did not move ($changes changes)"
stop_sim

# 3. FlightGear: before the first packet the feed's values have no data (reads fail); a packet
#    sent to the port shows in the area; a malformed one is reported and changes nothing; once
#    FlightGear stops sending, the reads fail again within a few seconds.
port=$(( 30000 + RANDOM % 30000 ))
start_sim --flightgear "$port"
grep -q "waiting for FlightGear at 127.0.0.1:$port" "$work/sim.err" || fail "no waiting line: $(cat "$work/sim.err")"
no_data() {  # OFFSET:WIDTH: a read of it fails as a read without data does
  if "$sim" record --out "$work/none.rec" --offsets "$1" --duration-s 0.1 2>"$work/none.err"; then
    return 1
  fi
  grep -q "exchange with the peer failed" "$work/none.err"
}
no_data 0x0580:4 || fail "FlightGear's heading read before its first packet: $(cat "$work/none.err")"
record --offsets 0x3304:4 --duration-s 0.1  # the link itself is up
packet="90.000,88.000,2.000,-10.000,3280.8,100.00,0.000,123.450,121.900,118.000,108.100,117.800,90.0,330.0,0.0000,0.0000,0.0000,1234.5,45.00,7000"
# FlightGear sending 10 packets a second, for 60 s at most.
sender=
send_packets() {
  (for _ in $(seq 600); do echo "$packet" >"/dev/udp/127.0.0.1/$port"; sleep 0.1; done) &
  sender=$!
}
stop_packets() { kill "$sender" 2>/dev/null; wait "$sender" 2>/dev/null; sender=; }
send_packets
echo "not,a,packet" >"/dev/udp/127.0.0.1/$port"
for _ in $(seq 600); do
  grep -q "FlightGear packet rejected" "$work/sim.err" && grep -q "FlightGear is sending" "$work/sim.err" && break
  sleep 0.05
done
record --offsets 0x0580:4,0x0574:4,0x034E:2,0x0354:2,0x0C6A:2 --duration-s 0.1
[ "$(first_value 0x0580)" = 0x40000000 ] || fail "feed heading $(first_value 0x0580)"
[ "$(first_value 0x0574)" = 0x000003E8 ] || fail "feed altitude $(first_value 0x0574)"
[ "$(first_value 0x034E)" = 0x2345 ] || fail "feed COM1 $(first_value 0x034E)"
[ "$(first_value 0x0354)" = 0x7000 ] || fail "feed squawk $(first_value 0x0354)"
[ "$(first_value 0x0C6A)" = 0x2000 ] || fail "feed ADF bearing $(first_value 0x0C6A)"
grep -q "FlightGear packet rejected: field 1 (/orientation/heading-deg) is not a number" "$work/sim.err" ||
  fail "no rejection message: $(cat "$work/sim.err")"
stop_packets
for _ in $(seq 200); do
  grep -q "no packets from FlightGear for 1 s" "$work/sim.err" && break
  sleep 0.05
done
grep -q "no packets from FlightGear for 1 s" "$work/sim.err" || fail "no silence line: $(cat "$work/sim.err")"
no_data 0x034E:2 || fail "COM1 still read after FlightGear went silent: $(cat "$work/none.err")"
send_packets
for _ in $(seq 200); do
  [ "$(grep -c "FlightGear is sending" "$work/sim.err")" = 2 ] && break
  sleep 0.05
done
record --offsets 0x034E:2 --duration-s 0.1
[ "$(first_value 0x034E)" = 0x2345 ] || fail "COM1 after FlightGear came back: $(first_value 0x034E)"
stop_packets
[ "$(grep -c "no packets from FlightGear\|FlightGear is sending\|waiting for FlightGear" "$work/sim.err")" = 4 ] ||
  fail "each change once: $(cat "$work/sim.err")"
stop_sim

# 3b. A sender outside --allow: bound to 127.0.0.1:PORT, only 127.0.0.2 allowed, a good packet
#     from 127.0.0.1 is dropped, the refusal logged with the sender's address, and the feed's
#     values still have no data.
start_sim --flightgear "127.0.0.1:$port" --allow 127.0.0.2/32
echo "$packet" >"/dev/udp/127.0.0.1/$port"
for _ in $(seq 600); do
  grep -q "refused 127.0.0.1:[0-9]*: FlightGear packet not in --allow" "$work/sim.err" && break
  sleep 0.05
done
grep -q "refused 127.0.0.1:[0-9]*: FlightGear packet not in --allow" "$work/sim.err" ||
  fail "no refusal logged: $(cat "$work/sim.err")"
no_data 0x0580:4 || fail "refused packet gave data: $(cat "$work/none.err")"
no_data 0x0354:2 || fail "refused packet gave data: $(cat "$work/none.err")"
stop_sim
# A bind address that is not one, and a bad --allow, are clear errors at start.
if "$sim" --flightgear 999.1.1.1:5500 >/dev/null 2>"$work/err" </dev/null; then fail "bad bind address accepted"; fi
grep -q "bad bind address '999.1.1.1'" "$work/err" || fail "bad bind address: $(cat "$work/err")"
if "$sim" --flightgear "$port" --allow 10.0.0.0/33 >/dev/null 2>"$work/err" </dev/null; then fail "bad --allow accepted"; fi
grep -q "10.0.0.0/33" "$work/err" || fail "bad --allow: $(cat "$work/err")"

# 4. Bad input: a clear error, naming the file and line, and a non-zero exit.
printf 'zerafin-recording 1\n0 0x0580 4 0xZZ\n' >"$work/bad.rec"
if "$sim" --replay "$work/bad.rec" >/dev/null 2>"$work/err" </dev/null; then fail "bad recording accepted"; fi
grep -q "bad.rec:2: bad hex digit" "$work/err" || fail "bad recording: $(cat "$work/err")"
if "$sim" record --out "$work/x.rec" --interval-ms 1 2>"$work/err"; then fail "bad interval accepted"; fi
grep -q -- '--interval-ms "1"' "$work/err" || fail "bad interval: $(cat "$work/err")"
# A device or a pipe is refused at once, naming it: never read without end, never waited on.
mkfifo "$work/pipe.rec"
for input in /dev/zero "$work/pipe.rec"; do
  if timeout 10 "$sim" --replay "$input" >/dev/null 2>"$work/err" </dev/null; then
    fail "replay of $input accepted"
  fi
  grep -qF "$input: is not a regular file" "$work/err" || fail "replay of $input: $(cat "$work/err")"
done
echo "sources end to end: all passed"
